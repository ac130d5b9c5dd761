#pragma once

#include "core/state/value.h"
#include "core/store/local_store.h"

#include <nv/backend/session.h>

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// The signed-in account's local store, opened when an account is known and closed (and,
// on signing out, deleted) when it is not. The lists of the program read from it before
// any network answer and write to it after every one.
class AccountStore : public QObject {
    Q_OBJECT
public:
    using ClientValue = state::Readable<std::shared_ptr<backend::SupabaseClient>>;
    using UserValue = state::Readable<std::optional<backend::User>>;

    struct Options {
        // Where the stores live; empty: the user's private data folder. "-": in memory only.
        QString folder;
    };

    // `client` and `user` must outlive this object.
    AccountStore(ClientValue& client, UserValue& user, Options options, QObject* parent = nullptr);
    ~AccountStore() override;

    // Null while nobody is signed in.
    state::Value<std::shared_ptr<store::LocalStore>> store;
    // When the shown lists last matched the server; none before the first catch-up.
    state::Value<std::optional<QDateTime>> lastSynced;
    // The rights the current studio's rows are read under (set by whoever knows the
    // current studio); lists read under other rights are read in full again.
    state::Value<QString> access;

    // A list matched the server at `when`.
    void noteSynced(const QDateTime& when);
    // The account signed out: its store is deleted (now, or when the account is gone).
    void forgetSignedOutAccount();

    // The file of an account's store: named by a digest of the backend address and the
    // user id, so no outside text becomes part of a path.
    static QString fileName(const QString& backendUrl, const QString& userId);
    const QString& folder() const { return folder_; }

private:
    void follow();

    ClientValue& client_;
    UserValue& user_;
    QString folder_;
    QString openPath_;
    QString openUser_;
    QString closedPath_; // the store of the account that was signed in before
    bool forget_ = false;
};

} // namespace nv
