#pragma once

// A loopback TCP relay between the program under test and a server, for tests that
// need the server to vanish, come back or stop answering without touching the server
// itself (the local backend is shared by every test).
//   Forward  connections are passed through both ways
//   Refuse   nothing listens: new connections are refused, open ones are cut
//   Silent   connections are accepted and held, but nothing is ever answered

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace nv_test {

class TcpRelay {
public:
    enum class Mode { Forward, Refuse, Silent };

    TcpRelay(QString targetHost, quint16 targetPort) : host_(std::move(targetHost)), targetPort_(targetPort) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        listen();
    }
    ~TcpRelay() { cutAll(); }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // The relay in front of a server address: same scheme and path, the relay's port.
    static std::unique_ptr<TcpRelay> inFrontOf(const QUrl& server) {
        return std::make_unique<TcpRelay>(server.host(), quint16(server.port(80)));
    }
    QUrl urlFor(const QUrl& server) const {
        QUrl u = server;
        u.setHost(QStringLiteral("127.0.0.1"));
        u.setPort(port_);
        return u;
    }
    quint16 port() const { return port_; }
    Mode mode() const { return mode_; }

    void setMode(Mode mode) {
        if (mode == mode_) return;
        cutAll();
        mode_ = mode;
        if (mode_ == Mode::Refuse) server_.close();
        else if (!server_.isListening()) listen();
    }

private:
    void listen() {
        // The same port every time, so the program keeps one address.
        if (!server_.listen(QHostAddress::LocalHost, port_))
            qWarning("TcpRelay: cannot listen on %u", unsigned(port_));
        port_ = server_.serverPort();
    }

    void accept() {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            open_.append(client);
            if (mode_ == Mode::Silent) {
                QObject::connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
                continue;
            }
            auto* upstream = new QTcpSocket(client);
            open_.append(upstream);
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client,
                             [client] { client->disconnectFromHost(); });
            QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream,
                             [upstream] { upstream->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(host_, targetPort_);
            // Bytes that arrived before the upstream connection are written once it exists.
            QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                if (client->bytesAvailable()) upstream->write(client->readAll());
            });
        }
    }

    void cutAll() {
        for (const QPointer<QTcpSocket>& s : std::exchange(open_, {}))
            if (s) {
                s->abort();
                s->deleteLater();
            }
    }

    QTcpServer server_;
    QString host_;
    quint16 targetPort_;
    quint16 port_ = 0;
    Mode mode_ = Mode::Forward;
    QList<QPointer<QTcpSocket>> open_;
};

} // namespace nv_test
