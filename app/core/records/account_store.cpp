/*
 * Opens a per-account local store whenever both a client and a user are known, and closes it when
 * either goes away, re-running follow() on each change of them. Signing out takes two steps:
 * forgetSignedOutAccount() marks the open store, and the next follow() that closes it removes its
 * file.
 */
#include "core/records/account_store.h"

#include <nv/backend/supabase_client.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QStandardPaths>

namespace nv {

namespace {
const QString kLastSynced = QStringLiteral("last_synced");
}

AccountStore::AccountStore(ClientValue& client, UserValue& user, Options options, QObject* parent)
    : QObject(parent), store(nullptr), lastSynced(std::nullopt), access(QString()), client_(client),
      user_(user) {
    folder_ = options.folder;
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                  QStringLiteral("/stores");
    connect(&client_, &state::Observable::changed, this, &AccountStore::follow);
    connect(&user_, &state::Observable::changed, this, &AccountStore::follow);
    follow();
}

AccountStore::~AccountStore() = default;

QString AccountStore::fileName(const QString& backendUrl, const QString& userId) {
    const QByteArray digest = QCryptographicHash::hash((backendUrl + QLatin1Char('\n') + userId).toUtf8(),
                                                       QCryptographicHash::Sha256);
    // A SHA-256 of address, newline and user id, cut to its first 32 hex characters, gives names
    // of 32 hex characters plus ".sqlite3".
    return QString::fromLatin1(digest.toHex().left(32)) + QStringLiteral(".sqlite3");
}

void AccountStore::follow() {
    const auto client = client_.hasError() ? nullptr : client_.peek();
    const auto user = user_.hasError() ? std::nullopt : user_.peek();
    const QString userId = client && user ? user->id : QString();
    // The same user with an open store changes nothing, so repeated notifications do not reopen
    // it.
    if (userId == openUser_ && store.peek()) return;

    store.set(nullptr);
    lastSynced.set(std::nullopt);
    closedPath_ = openPath_;
    openPath_.clear();
    openUser_ = userId;
    // Runs after closedPath_ took the old path, so the deletion hits the store just closed.
    if (forget_) forgetSignedOutAccount();
    if (userId.isEmpty()) return;
    forget_ = false;

    std::shared_ptr<store::LocalStore> opened;
    // "-" keeps the store in memory, and no path is recorded then.
    if (folder_ == QLatin1String("-")) {
        opened = store::LocalStore::inMemory();
    } else {
        openPath_ = folder_ + QLatin1Char('/') + fileName(client->url().toString(), userId);
        opened = store::LocalStore::open(openPath_);
    }
    if (const auto when = opened->meta(kLastSynced)) {
        const QDateTime t = QDateTime::fromString(*when, Qt::ISODateWithMs);
        // An unreadable timestamp leaves lastSynced empty, as before the first catch-up.
        if (t.isValid()) lastSynced.set(t);
    }
    store.set(std::move(opened));
}

void AccountStore::forgetSignedOutAccount() {
    // Signing out takes the account's copy with it: the next person at this computer
    // reads nothing of it.
    if (store.peek()) {
        forget_ = true; // the account is still shown; deleted when it is gone
        return;
    }
    forget_ = false;
    store::LocalStore::remove(closedPath_);
    closedPath_.clear();
}

void AccountStore::noteSynced(const QDateTime& when) {
    lastSynced.set(when);
    // Stored as UTC ISO text with milliseconds, the form follow() parses back.
    if (const auto s = store.peek()) s->setMeta(kLastSynced, when.toUTC().toString(Qt::ISODateWithMs));
}

} // namespace nv
