/*
 * Speaks a Phoenix-style channel protocol over one WebSocket. RealtimeClient derives the socket
 * URL from the backend URL, owns the socket and sends every frame through push(). It routes each
 * incoming JSON frame by topic to the RealtimeChannel registered for it. A channel made by
 * channel() joins when subscribe() is called on a live socket; otherwise it asks the client to
 * connect, and onConnected later joins every wanted channel. The client sends heartbeats on the
 * "phoenix" topic and aborts the socket when one goes unanswered. Each disconnect reaches every
 * channel through socketClosed and starts a backoff reconnect while a connection is still wanted.
 */
#include "nv/backend/realtime.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace nv::backend {

namespace {
// Protocol control events. A phx_reply is matched to its request by ref, and join and leave carry
// the channel's join ref.
const QString kPhxJoin = QStringLiteral("phx_join");
const QString kPhxLeave = QStringLiteral("phx_leave");
const QString kPhxReply = QStringLiteral("phx_reply");
const QString kPhxError = QStringLiteral("phx_error");
const QString kPhxClose = QStringLiteral("phx_close");
} // namespace

// --- channel ---------------------------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString topic, QJsonObject config)
    : QObject(client), m_client(client), m_topic(std::move(topic)), m_config(std::move(config)) {
    // Both timers are one-shot. A rejoin is armed again only through scheduleRejoin, and sendJoin
    // restarts the join timeout on every join.
    m_rejoinTimer.setSingleShot(true);
    m_joinTimeout.setSingleShot(true);
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // Rechecked when the timer fires, because the channel may have been unsubscribed, joined
        // or cut off since. If the socket is down, onConnected performs the join instead.
        if (m_wanted && m_client->isConnected() && m_state != State::Joined) sendJoin();
    });
    connect(&m_joinTimeout, &QTimer::timeout, this, [this] {
        // A reply that came first has already left the state Joined or Errored, so only a join
        // that is still pending counts as timed out.
        if (m_state == State::Joining) {
            m_state = State::Errored;
            Q_EMIT channelError(QStringLiteral("join timed out"));
            scheduleRejoin();
        }
    });
}

// The join itself happens either here or in RealtimeClient::onConnected, which joins every channel
// whose m_wanted is set.
void RealtimeChannel::subscribe() {
    m_wanted = true;
    if (m_client->isConnected()) sendJoin();
    else m_client->connectSocket();
}

// m_wanted is cleared first so that no later error, timeout or reconnect starts a rejoin. The
// state ends Closed in every case, which makes handle ignore any later phx_error or phx_close.
void RealtimeChannel::unsubscribe() {
    m_wanted = false;
    m_rejoinTimer.stop();
    m_joinTimeout.stop();
    if (m_client->isConnected() && (m_state == State::Joined || m_state == State::Joining))
        m_client->push(m_topic, kPhxLeave, {}, m_joinRef);
    m_state = State::Closed;
}

// Each join takes a fresh ref and uses it as both the message ref and the join_ref. handle accepts
// only the reply that carries this ref, so replies to an earlier join are dropped.
void RealtimeChannel::sendJoin() {
    QJsonObject payload{{QStringLiteral("config"), m_config}};
    // The token is added only when the client has one. setAuth later pushes changed tokens only to
    // channels that are already joined.
    if (!m_client->accessToken().isEmpty())
        payload.insert(QStringLiteral("access_token"), m_client->accessToken());
    m_state = State::Joining;
    m_joinRef = m_client->nextRef();
    m_client->push(m_topic, kPhxJoin, payload, m_joinRef, m_joinRef);
    m_joinTimeout.start(m_client->timing().joinTimeoutMs);
}

// The tries count indexes the delay table, clamped to its last entry. With steps 1000, 2000, 5000,
// tries 0, 1, 2, 3 give 1000, 2000, 5000, 5000. An empty table gives index -1 and falls back to
// the 10000 default. Tries reset to 0 only on a successful join.
void RealtimeChannel::scheduleRejoin() {
    if (!m_wanted) return;
    const auto& steps = m_client->timing().reconnectAfterMs;
    const int delay = steps.value(std::min<int>(m_rejoinTries, int(steps.size()) - 1), 10000);
    ++m_rejoinTries;
    m_rejoinTimer.start(delay);
}

// Called for every channel from RealtimeClient::onDisconnected. Timers stop because the next join
// is driven by onConnected. m_wanted is kept so that the join happens, and a Closed channel stays
// Closed.
void RealtimeChannel::socketClosed() {
    m_joinTimeout.stop();
    m_rejoinTimer.stop();
    if (m_state != State::Closed) m_state = State::Errored;
}

void RealtimeChannel::handle(const QString& event, const QJsonObject& payload, const QString& ref) {
    if (event == kPhxReply) {
        // Replies to leave or access_token pushes carry other refs (from nextRef), and late
        // replies arrive outside Joining, so both are ignored here.
        if (ref != m_joinRef || m_state != State::Joining) return;
        m_joinTimeout.stop();
        if (payload.value(QLatin1String("status")).toString() == QLatin1String("ok")) {
            m_state = State::Joined;
            m_rejoinTries = 0;
            Q_EMIT subscribed();
        } else {
            m_state = State::Errored;
            const QJsonObject response = payload.value(QLatin1String("response")).toObject();
            QString reason = response.value(QLatin1String("reason")).toString();
            // With no reason text, the whole response object, serialised as compact JSON, becomes
            // the error message.
            if (reason.isEmpty())
                reason = QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact));
            Q_EMIT channelError(reason);
            scheduleRejoin();
        }
        return;
    }
    if (event == QLatin1String("postgres_changes")) {
        // Change events are forwarded only while the channel is joined.
        if (m_state == State::Joined) Q_EMIT postgresChange(payload.value(QLatin1String("data")).toObject());
        return;
    }
    if (event == kPhxError || event == kPhxClose) {
        // After unsubscribe, the server's close for the leave must not restart the channel.
        if (m_state == State::Closed) return;
        m_state = State::Errored;
        if (event == kPhxError) Q_EMIT channelError(QStringLiteral("channel error from the server"));
        scheduleRejoin();
        return;
    }
    // A system error is only reported: the state is unchanged and no rejoin is scheduled.
    if (event == QLatin1String("system") &&
        payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        Q_EMIT channelError(payload.value(QLatin1String("message")).toString());
    }
}

// --- client ----------------------------------------------------------------------------

RealtimeClient::RealtimeClient(QUrl backendUrl, QString apiKey, QObject* parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_socket(new QWebSocket) {
    QUrl u = backendUrl;
    u.setScheme(backendUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = backendUrl.path();
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    u.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), QString::fromUtf8(QUrl::toPercentEncoding(m_apiKey)));
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    u.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    m_socketUrl = u;

    // The socket is created without a parent in the initializer list and attached here, so it is
    // destroyed with the client.
    m_socket->setParent(this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // The timer may fire after disconnectSocket or after a connection has succeeded, so both
        // flags are checked again.
        if (m_wantConnected && !m_connected) openSocket();
    });
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (m_connected) return;
        qWarning().noquote() << "[Realtime] Opening the socket timed out; retrying";
        // Aborting may itself emit disconnected and schedule a reconnect, which is why the timer's
        // activity is checked before scheduling another.
        m_socket->abort();
        if (m_wantConnected && !m_reconnectTimer.isActive()) scheduleReconnect();
    });
}

// The flag is cleared and the signals detached before the abort, so the abort cannot reach
// onDisconnected and arm a reconnect on a dying object.
RealtimeClient::~RealtimeClient() {
    m_wantConnected = false;
    m_socket->disconnect(this);
    m_socket->abort();
}

// Refs are increasing integers as strings, shared by joins, pushes and heartbeats, so each is
// unique per client.
QString RealtimeClient::nextRef() { return QString::number(++m_ref); }

RealtimeChannel* RealtimeClient::channel(const QString& name, const QJsonArray& postgresChanges) {
    const QString topic = QStringLiteral("realtime:%1:%2").arg(name).arg(++m_channelCounter);
    QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), postgresChanges},
        {QStringLiteral("private"), false},
    };
    auto* ch = new RealtimeChannel(this, topic, config);
    // The map keyed by topic is how onTextMessage finds the channel for a frame.
    m_channels.insert(topic, ch);
    return ch;
}

// Unsubscribing first sends the leave while the topic is still routed. deleteLater defers deletion
// to the event loop.
void RealtimeClient::removeChannel(RealtimeChannel* channel) {
    if (!channel) return;
    channel->unsubscribe();
    m_channels.remove(channel->topic());
    channel->deleteLater();
}

void RealtimeClient::setAuth(const QString& accessToken) {
    if (accessToken == m_accessToken) return;
    m_accessToken = accessToken;
    // While disconnected, the token is only stored. The next sendJoin includes it.
    if (!m_connected) return;
    for (RealtimeChannel* ch : std::as_const(m_channels))
        if (ch->state() == RealtimeChannel::State::Joined)
            push(ch->topic(), QStringLiteral("access_token"),
                 QJsonObject{{QStringLiteral("access_token"), m_accessToken}}, ch->m_joinRef);
}

void RealtimeClient::connectSocket() {
    m_wantConnected = true;
    // The flag is set even on an early return, so a pending reconnect timer or onDisconnected
    // still reconnects.
    if (m_connected || m_socket->state() == QAbstractSocket::ConnectingState || m_reconnectTimer.isActive())
        return;
    openSocket();
}

void RealtimeClient::openSocket() {
    // The open timer starts before open, so a handshake that hangs is aborted after openTimeoutMs.
    m_openTimer.start(m_timing.openTimeoutMs);
    m_socket->open(m_socketUrl);
}

void RealtimeClient::disconnectSocket() {
    // Cleared before close, so the resulting onDisconnected does not schedule a reconnect.
    m_wantConnected = false;
    m_reconnectTimer.stop();
    m_openTimer.stop();
    m_socket->close();
}

// Unlike disconnectSocket, this keeps m_wantConnected, so onDisconnected reconnects with backoff.
void RealtimeClient::dropConnection() { m_socket->abort(); }

// push itself does not check the connection. It returns the ref so callers can match the reply,
// and join_ref is omitted when empty.
QString RealtimeClient::push(const QString& topic, const QString& event, const QJsonObject& payload,
                             const QString& joinRef, const QString& explicitRef) {
    const QString ref = explicitRef.isEmpty() ? nextRef() : explicitRef;
    QJsonObject msg{{QStringLiteral("topic"), topic},
                    {QStringLiteral("event"), event},
                    {QStringLiteral("payload"), payload},
                    {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty()) msg.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
    return ref;
}

void RealtimeClient::onConnected() {
    m_openTimer.stop();
    m_connected = true;
    // Reconnect backoff restarts from the first step, and any heartbeat pending from the old
    // socket is forgotten.
    m_reconnectTries = 0;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start(m_timing.heartbeatMs);
    Q_EMIT connected();
    for (RealtimeChannel* ch : std::as_const(m_channels))
        if (ch->m_wanted) ch->sendJoin();
}

void RealtimeClient::onDisconnected() {
    // was keeps disconnected() from being emitted when an open attempt fails before ever
    // connecting.
    const bool was = m_connected;
    m_connected = false;
    m_heartbeatTimer.stop();
    for (RealtimeChannel* ch : std::as_const(m_channels)) ch->socketClosed();
    if (was) Q_EMIT disconnected();
    if (m_wantConnected) scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    // Same clamped table lookup as RealtimeChannel::scheduleRejoin. Tries reset only in
    // onConnected.
    const auto& steps = m_timing.reconnectAfterMs;
    const int delay = steps.value(std::min<int>(m_reconnectTries, int(steps.size()) - 1), 10000);
    ++m_reconnectTries;
    m_reconnectTimer.start(delay);
}

void RealtimeClient::sendHeartbeat() {
    if (!m_connected) return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket
        // has not noticed.
        qWarning().noquote() << "[Realtime] Heartbeat timed out; reconnecting";
        m_pendingHeartbeat.clear();
        m_socket->abort();
        return;
    }
    // A heartbeat still pending on the next tick means a full heartbeatMs passed without a reply.
    m_pendingHeartbeat = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

void RealtimeClient::onTextMessage(const QString& text) {
    // Text that is not a JSON object gives an empty object and empty topic. Every channel topic
    // starts with "realtime:", so the frame is dropped.
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = msg.value(QLatin1String("topic")).toString();
    const QString event = msg.value(QLatin1String("event")).toString();
    const QJsonValue refValue = msg.value(QLatin1String("ref"));
    // Numeric refs are normalised, for example 7 becomes "7", so they compare equal to the string
    // refs from nextRef.
    const QString ref = refValue.isString()   ? refValue.toString()
                        : refValue.isDouble() ? QString::number(refValue.toInteger())
                                              : QString();
    if (topic == QLatin1String("phoenix")) {
        if (event == kPhxReply && ref == m_pendingHeartbeat) m_pendingHeartbeat.clear();
        return;
    }
    // Frames for topics not in the map, such as removed channels, are dropped.
    if (RealtimeChannel* ch = m_channels.value(topic))
        ch->handle(event, msg.value(QLatin1String("payload")).toObject(), ref);
}

} // namespace nv::backend
