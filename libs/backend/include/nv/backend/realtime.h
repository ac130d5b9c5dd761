#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWebSocket;

namespace nv::backend {

class RealtimeClient;

// One Phoenix channel on the shared socket. It rejoins by itself after a lost socket or a
// refused join; every successful (re)join emits subscribed().
class RealtimeChannel final : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Errored, Leaving };

    const QString& topic() const { return m_topic; }
    State state() const { return m_state; }
    void subscribe();
    void unsubscribe(); // leaves; the client deletes the channel afterwards

Q_SIGNALS:
    void subscribed();
    // `data` is the change: {type, schema, table, commit_timestamp, columns, record, old_record}.
    void postgresChange(const QJsonObject& data);
    void channelError(const QString& reason);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient* client, QString topic, QJsonObject config);
    void sendJoin();
    void handle(const QString& event, const QJsonObject& payload, const QString& ref);
    void socketClosed();
    void scheduleRejoin();

    RealtimeClient* m_client;
    QString m_topic;
    QJsonObject m_config;
    State m_state = State::Closed;
    bool m_wanted = false;
    QString m_joinRef;
    QTimer m_rejoinTimer;
    QTimer m_joinTimeout;
    int m_rejoinTries = 0;
};

// The one WebSocket of a client (Phoenix protocol vsn 1.0.0, JSON object frames).
class RealtimeClient final : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int heartbeatMs = 25000;
        int joinTimeoutMs = 10000;
        // An opening handshake that has not completed by then is dropped and retried
        // (a peer that accepts the connection but never answers the upgrade).
        int openTimeoutMs = 10000;
        QList<int> reconnectAfterMs{1000, 2000, 5000, 10000};
    };

    RealtimeClient(QUrl backendUrl, QString apiKey, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // `postgresChanges`: list of {event, schema, table, filter}.
    RealtimeChannel* channel(const QString& name, const QJsonArray& postgresChanges);
    void removeChannel(RealtimeChannel* channel);

    // The token sent with joins and pushed to joined channels when it changes.
    void setAuth(const QString& accessToken);
    const QString& accessToken() const { return m_accessToken; }

    void connectSocket();
    void disconnectSocket();
    bool isConnected() const { return m_connected; }
    QUrl socketUrl() const { return m_socketUrl; }
    void setTiming(const Timing& t) { m_timing = t; }
    const Timing& timing() const { return m_timing; }

    // Drops the connection as a network failure would (tests use it); reconnects with back-off.
    void dropConnection();

Q_SIGNALS:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;
    // `ref`: the message's own ref; empty takes the next one (a join uses its join_ref).
    QString push(const QString& topic, const QString& event, const QJsonObject& payload,
                 const QString& joinRef = {}, const QString& ref = {});
    QString nextRef();
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString& text);
    void sendHeartbeat();
    void scheduleReconnect();
    void openSocket(); // opens the socket under the handshake time limit

    QUrl m_socketUrl;
    QString m_apiKey;
    QString m_accessToken;
    QWebSocket* m_socket;
    QHash<QString, RealtimeChannel*> m_channels;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_openTimer;
    QString m_pendingHeartbeat;
    quint64 m_ref = 0;
    int m_reconnectTries = 0;
    bool m_connected = false;
    bool m_wantConnected = false;
    Timing m_timing;
    quint64 m_channelCounter = 0;
};

} // namespace nv::backend
