#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace nv {

// Completing an invited sign-up without proof of the address: the account was left
// untouched and a one-time sign-in link was mailed instead.
class InviteVerificationSentError : public std::runtime_error {
public:
    InviteVerificationSentError();
    static const QString kText;
};

// The Turkish text the login screen and its recovery dialog show for an error; null
// means "no error object". Every error past the first rule is logged first as
// "Auth Error Log: " + the error.
QString friendlyAuthErrorMessage(const std::exception* error);
QString friendlyAuthErrorMessage(const std::exception_ptr& error);

} // namespace nv
