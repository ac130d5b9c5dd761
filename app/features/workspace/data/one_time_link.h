#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Asks the backend to mail a one-time sign-in link to `email` (creating the account when
// `createUser`), with `data` as the new account's metadata. The link carries its session
// in the address fragment (no PKCE), so it works on whichever machine opens it. Throws
// the backend's error.
QCoro::Task<> requestOneTimeLink(backend::SupabaseClient& client, QString email, QJsonObject data,
                                 QString redirectTo, bool createUser);

} // namespace nv
