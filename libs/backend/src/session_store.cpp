/*
 * Provides three asynchronous string stores for session data: an in-memory map, an INI file kept
 * owner-only, and a keychain store. The keychain store falls back to that file store. Every method
 * is a QCoro task, and the memory and file stores finish without suspending. On Linux the keychain
 * store probes once for a secret service on the session bus. After switchToFallback sets
 * m_fallbackActive, keychainUsable answers false and every call goes to the file. Values already
 * written to the keychain are not copied into the file.
 */
#include "nv/backend/session_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <unistd.h>
#endif

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace nv::backend {

QCoro::Task<std::optional<QString>> MemorySessionStore::read(QString key) {
    auto it = values.constFind(key);
    // A missing key gives nullopt, which stays distinct from a stored empty string.
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySessionStore::write(QString key, QString value) {
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySessionStore::remove(QString key) {
    values.remove(key);
    co_return;
}

// --- preference file -------------------------------------------------------------------

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QSettings rewrites through QSaveFile, which keeps the permissions of an existing file:
// creating the file owner-only first means the secret is never readable by others.
void ensureOwnerOnlyFile(const QString& path) {
    const QFileInfo fi(path);
    // mkpath creates the config directory first. Opening with kOwnerOnly creates a new file with
    // those permissions, and setPermissions also tightens one that already exists.
    QDir().mkpath(fi.absolutePath());
    if (!fi.exists()) {
        QFile f(path);
        f.open(QIODevice::WriteOnly, kOwnerOnly);
    }
    QFile::setPermissions(path, kOwnerOnly);
}
} // namespace

SettingsSessionStore::SettingsSessionStore(QString filePath) : m_path(std::move(filePath)) {}

QCoro::Task<std::optional<QString>> SettingsSessionStore::read(QString key) {
    // A missing file gives nullopt without creating it.
    if (!QFileInfo::exists(m_path)) co_return std::nullopt;
    QSettings s(m_path, QSettings::IniFormat);
    const QVariant v = s.value(key);
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<> SettingsSessionStore::write(QString key, QString value) {
    // The file is prepared before QSettings first writes it. The inner block destroys QSettings
    // before permissions are applied again.
    ensureOwnerOnlyFile(m_path);
    {
        QSettings s(m_path, QSettings::IniFormat);
        s.setValue(key, value);
        s.sync();
    }
    // Reapplied in case the rewrite replaced the file with a different mode.
    QFile::setPermissions(m_path, kOwnerOnly);
    co_return;
}

QCoro::Task<> SettingsSessionStore::remove(QString key) {
    // Removing from a missing file does nothing and does not create the file.
    if (!QFileInfo::exists(m_path)) co_return;
    {
        QSettings s(m_path, QSettings::IniFormat);
        s.remove(key);
        s.sync();
    }
    QFile::setPermissions(m_path, kOwnerOnly);
    co_return;
}

QString defaultSessionFallbackPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Used when the platform reports no writable app config location.
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/nortavale");
    return dir + QStringLiteral("/session.ini");
}

// --- keychain --------------------------------------------------------------------------

namespace {
constexpr std::chrono::seconds kKeychainTimeout{5};

enum class JobOutcome { Ok, NotFound, Unavailable };

// Runs a keychain job and waits for it a bounded time.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, QString* errorText) {
    // Auto-delete is off so the job outlives its finished signal and its error and data can still
    // be read. The QPointer detects deletion by anyone else.
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    // On timeout, the optional comes back empty.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainTimeout);
    if (!finished.has_value() || !guard) {
        // A job that never answers is left to itself; deleting it mid-call is unsafe.
        *errorText = QStringLiteral("the keychain did not answer in time");
        co_return JobOutcome::Unavailable;
    }
    const auto err = job->error();
    *errorText = job->errorString();
    // deleteLater defers deletion, so read() can still call textData() on the job right after the
    // await.
    job->deleteLater();
    // Only NoError maps to Ok and EntryNotFound to NotFound. Every other code, including denial by
    // the user, counts as Unavailable and triggers the fallback.
    switch (err) {
    case QKeychain::NoError: co_return JobOutcome::Ok;
    case QKeychain::EntryNotFound: co_return JobOutcome::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry: co_return JobOutcome::Unavailable;
    }
    co_return JobOutcome::Unavailable;
}
} // namespace

// The fallback store is built up front even when the keychain works.
KeychainSessionStore::KeychainSessionStore(QString service, QString fallbackPath)
    : m_service(std::move(service)),
      m_fallback(std::make_unique<SettingsSessionStore>(std::move(fallbackPath))) {}

KeychainSessionStore::~KeychainSessionStore() = default;

// The probe result is cached in m_keychainProbe and computed once. Off Linux it is assumed true,
// and failures surface through the first job instead.
bool KeychainSessionStore::keychainUsable() {
    if (m_fallbackActive) return false;
    if (!m_keychainProbe.has_value()) {
#ifdef Q_OS_LINUX
        bool present = false;
        // Without a bus address or the per-user bus socket there is no session bus; asking
        // for one anyway could start a bus daemon of its own (X11 autolaunch).
        const bool busKnown = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                              QFileInfo::exists(QStringLiteral("/run/user/%1/bus").arg(::getuid()));
        QDBusConnection bus =
            busKnown ? QDBusConnection::sessionBus() : QDBusConnection(QStringLiteral("nv-no-bus"));
        if (busKnown && bus.isConnected() && bus.interface()) {
            const QStringList names{QStringLiteral("org.freedesktop.secrets"),
                                    QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd6")};
            const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
            for (const QString& n : names) {
                // A service counts when it is either running now or can be started on demand.
                if (bus.interface()->isServiceRegistered(n).value() ||
                    (activatable.isValid() && activatable.value().contains(n)))
                    present = true;
            }
        }
        m_keychainProbe = present;
        // A machine without any of these services switches to the file immediately and logs the
        // reason once.
        if (!present) switchToFallback(QStringLiteral("no keychain service on this machine"));
#else
        m_keychainProbe = true;
#endif
    }
    return *m_keychainProbe && !m_fallbackActive;
}

void KeychainSessionStore::switchToFallback(const QString& reason) {
    // Repeated failures log only once.
    if (m_fallbackActive) return;
    m_fallbackActive = true;
    qWarning().noquote() << QStringLiteral("[WARN] [SessionStore] %1; keeping the session in the preference "
                                           "file %2 (owner-only)")
                                .arg(reason, m_fallback->filePath());
}

QCoro::Task<std::optional<QString>> KeychainSessionStore::read(QString key) {
    if (keychainUsable()) {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        QString err;
        const JobOutcome r = co_await runJob(job, &err);
        if (r == JobOutcome::Ok) co_return job->textData();
        // A missing entry returns nullopt without consulting the file.
        if (r == JobOutcome::NotFound) co_return std::nullopt;
        switchToFallback(QStringLiteral("the keychain is unavailable (%1)").arg(err));
    }
    co_return co_await m_fallback->read(key);
}

QCoro::Task<> KeychainSessionStore::write(QString key, QString value) {
    if (keychainUsable()) {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        QString err;
        // Any outcome other than Ok, including NotFound, switches to the file and writes the value
        // there.
        if (co_await runJob(job, &err) == JobOutcome::Ok) co_return;
        switchToFallback(QStringLiteral("the keychain is unavailable (%1)").arg(err));
    }
    co_await m_fallback->write(key, value);
}

QCoro::Task<> KeychainSessionStore::remove(QString key) {
    if (keychainUsable()) {
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        QString err;
        const JobOutcome r = co_await runJob(job, &err);
        // An entry that is already absent counts as removed.
        if (r == JobOutcome::Ok || r == JobOutcome::NotFound) co_return;
        switchToFallback(QStringLiteral("the keychain is unavailable (%1)").arg(err));
    }
    co_await m_fallback->remove(key);
}

} // namespace nv::backend
