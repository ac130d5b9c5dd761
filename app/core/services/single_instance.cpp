/*
 * Lets one process per user receive start links from later starts over a named local socket. A
 * later start calls forward(), which writes one newline-terminated line and disconnects. The
 * running process calls listen(), reads that line from each connection and emits linkReceived.
 * listen() relies on forward() having found nobody: when binding fails, it removes the existing
 * socket name and binds again.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace nv {

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    // USER is used unless it is empty, then USERNAME. The NUL byte between user and home keeps a
    // pair such as "ab" with "c" from hashing like "a" with "bc".
    const QByteArray user = qgetenv("USER").isEmpty() ? qgetenv("USERNAME") : qgetenv("USER");
    const QByteArray home = QDir::homePath().toUtf8();
    // Only the first 16 hex characters of the SHA-256 digest are kept, so the name is "nortavale-"
    // followed by 16 characters.
    return QStringLiteral("nortavale-") +
           QString::fromLatin1(
               QCryptographicHash::hash(user + '\0' + home, QCryptographicHash::Sha256).toHex().left(16));
}

bool SingleInstance::forward(const QString& link, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The payload is capped at kMaxLinkBytes and its newlines become spaces, because the receiver
    // takes exactly one line.
    QByteArray payload = link.toUtf8().left(kMaxLinkBytes);
    payload.replace('\n', ' ');
    socket.write(payload + '\n');
    // True means the bytes were written within the timeout, not that the receiver has read them.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // UserAccessOption restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket left behind by a crashed copy: nobody answered forward(), so take it over.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            qWarning().noquote() << "[SingleInstance] Could not listen for links: " + server_->errorString();
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A link from forward() plus its newline fits in kMaxLinkBytes + 1 bytes. More
                // buffered data with no complete line cannot come from it, so the connection is
                // dropped instead of being buffered without bound.
                if (socket->bytesAvailable() > kMaxLinkBytes + 1 && !socket->canReadLine()) {
                    socket->abort(); // not one of ours
                    return;
                }
                // A partial line waits for the next readyRead.
                if (!socket->canReadLine()) return;
                const QString link = QString::fromUtf8(socket->readLine()).trimmed();
                // Only the first line is used. Disconnecting triggers the deleteLater connected
                // above.
                socket->disconnectFromServer();
                emit linkReceived(link);
            });
        }
    });
    return true;
}

} // namespace nv
