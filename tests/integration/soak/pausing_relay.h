#pragma once

// A loopback TCP relay in front of the backend for one client. pause(ms) holds every
// byte in both directions for a while, as a network that drops for a few seconds does:
// connections stay open (TCP retransmits), nothing is lost, everything arrives late.

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class PausingRelay : public QObject {
public:
    PausingRelay(quint16 targetPort, QObject* parent = nullptr) : QObject(parent), target_(targetPort) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = server_.nextPendingConnection()) pair(in);
        });
    }

    quint16 port() const { return server_.serverPort(); }
    bool paused() const { return paused_; }

    void pause(int ms) {
        paused_ = true;
        QTimer::singleShot(ms, this, [this] {
            paused_ = false;
            for (const auto& s : sockets_)
                if (s) forward(s);
        });
    }

private:
    void pair(QTcpSocket* in) {
        auto* out = new QTcpSocket(this);
        in->setParent(this);
        peers_.insert(in, out);
        peers_.insert(out, in);
        sockets_ << in << out;
        for (QTcpSocket* s : {in, out}) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { forward(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] { closeLater(s); });
        }
        out->connectToHost(QHostAddress::LocalHost, target_);
        connect(out, &QTcpSocket::connected, this, [this, in] { forward(in); });
        // The server is down (a restart): the client's connection is refused as well.
        connect(out, &QTcpSocket::errorOccurred, this, [in = QPointer<QTcpSocket>(in), out] {
            if (out->state() != QAbstractSocket::ConnectedState && in) in->abort();
        });
    }

    QTcpSocket* peerOf(QTcpSocket* s) const { return peers_.value(s).data(); }

    void forward(QTcpSocket* from) {
        QTcpSocket* to = peerOf(from);
        if (paused_ || !to || to->state() != QAbstractSocket::ConnectedState) return;
        if (from->bytesAvailable() > 0) to->write(from->readAll());
    }

    // A side that closed hands over what it still had, then the other side closes.
    void closeLater(QTcpSocket* s) {
        QTcpSocket* to = peerOf(s);
        if (paused_) {
            QTimer::singleShot(50, this, [this, s] { closeLater(s); });
            return;
        }
        if (to) {
            forward(s);
            to->disconnectFromHost();
        }
        peers_.remove(s);
        s->deleteLater();
    }

    QTcpServer server_;
    quint16 target_;
    bool paused_ = false;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QPointer<QTcpSocket>> peers_;
};
