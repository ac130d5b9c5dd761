#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace nv {

// An error whose message is meant for the user (or for a controller's status).
class AppError : public std::exception {
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& message() const { return message_; }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace nv
