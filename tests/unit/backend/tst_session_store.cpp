/*
 * Tests session storage in two forms. The first is a keychain-backed store that, without a usable
 * keychain, falls back to an owner-only settings file and logs a single warning that never
 * contains the stored value. The second is a plain settings-file store whose values outlive the
 * object that wrote them. Store calls return tasks, which test::wait drives to completion, and the
 * file mode is read with stat.
 */
#include "nv/backend/session_store.h"
#include <nv_test/fake_transport.h>

#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace nv::backend;

namespace {

// Global sink filled by collect while it is installed as the Qt message handler; the test clears
// it first.
QStringList g_messages;

// Returns only the permission bits, for example 0600 for owner read/write, or −1 if stat fails,
// such as for a missing file.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages.append(msg); }

TEST(SessionStore, WithoutKeychainFallsBackToAnOwnerOnlyFileWithOneWarning) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The sub directory does not exist yet, so the store must create parent directories.
    const QString path = dir.filePath("sub/session.ini");
    g_messages.clear();
    const auto previous = qInstallMessageHandler(collect);

    KeychainSessionStore store("NortaVale-test", path);
    test::wait(store.write("sb-127-auth-token", R"({"access_token":"secret"})"));
    // This second key extends the first key's name; later checks show that removing one leaves the
    // other.
    test::wait(store.write("sb-127-auth-token-code-verifier", "v"));
    const auto back = test::wait(store.read("sb-127-auth-token"));
    qInstallMessageHandler(previous);

    EXPECT_TRUE(store.usingFallback());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toStdString(), R"({"access_token":"secret"})");
    EXPECT_EQ(modeOf(path), 0600);
    int warnings = 0;
    for (const QString& m : g_messages)
        if (m.contains("[SessionStore]")) ++warnings;
    // Exactly one warning across all three calls, not one per write.
    EXPECT_EQ(warnings, 1);
    for (const QString& m : g_messages) EXPECT_FALSE(m.contains("secret")) << m.toStdString();

    test::wait(store.remove("sb-127-auth-token"));
    EXPECT_FALSE(test::wait(store.read("sb-127-auth-token")).has_value());
    // Removing a key leaves a key whose name merely starts with it.
    EXPECT_TRUE(test::wait(store.read("sb-127-auth-token-code-verifier")).has_value());
}

TEST(SessionStore, PreferenceFileSurvivesANewStoreObject) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.ini");
    {
        SettingsSessionStore a(path);
        test::wait(a.write("k", "v1"));
        // The second write to the same key overwrites the first.
        test::wait(a.write("k", "v2"));
    }
    // A new object on the same file must see the last value written by the destroyed one.
    SettingsSessionStore b(path);
    EXPECT_EQ(test::wait(b.read("k")).value_or("").toStdString(), "v2");
    EXPECT_FALSE(test::wait(b.read("missing")).has_value());
    EXPECT_EQ(modeOf(path), 0600);
}

} // namespace
