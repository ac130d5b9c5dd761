#pragma once

// Helpers of the tests that run against the private local backend: its settings,
// clients with their own sessions, seeding, the mail catcher and a log capture.

#include "core/config/env_store.h"
#include "nv_test/wait.h"

#include <nv/backend/supabase_client.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace nv_test {

inline QHash<QString, QString>& backendEnv() {
    static QHash<QString, QString> env;
    return env;
}

// Reads the file named by NV_BACKEND_ENV; false when the backend is not there.
inline bool loadBackendEnv() {
    const QString path = qEnvironmentVariable("NV_BACKEND_ENV");
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    backendEnv() = nv::config::parseDotEnv(f.readAll());
    return backendEnv().contains(QStringLiteral("SUPABASE_URL"));
}

inline QString env(const char* key) { return backendEnv().value(QString::fromLatin1(key)); }

inline QString uniqueEmail(const char* who) {
    return QStringLiteral("%1-%2@example.com")
        .arg(QString::fromLatin1(who))
        .arg(QRandomGenerator::global()->generate64(), 0, 36);
}

// A client with a session of its own, on the backend's address or on `url` (a relay).
inline std::shared_ptr<nv::backend::SupabaseClient> newClient(const QUrl& url = {}) {
    nv::backend::ClientOptions o;
    o.sessionStore = std::make_shared<nv::backend::MemorySessionStore>();
    o.auth.autoRefreshToken = false;
    return std::make_shared<nv::backend::SupabaseClient>(url.isEmpty() ? QUrl(env("SUPABASE_URL")) : url,
                                                         env("SUPABASE_ANON_KEY"), o);
}

// One HTTP exchange without following redirects.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray location;
};
inline Reply http(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : headers) req.setRawHeader(h.first, h.second);
    QNetworkReply* r = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = r->readAll();
    out.location = r->rawHeader("Location");
    r->deleteLater();
    return out;
}

// An account created through the administrative interface (seeding only).
inline QString seedUser(const QString& email, const QString& password, const QJsonObject& metadata) {
    QJsonObject body{{"email", email}, {"email_confirm", true}, {"user_metadata", metadata}};
    if (!password.isEmpty()) body.insert("password", password);
    const QByteArray key = env("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    const Reply r =
        http("POST", QUrl(env("SUPABASE_URL") + "/auth/v1/admin/users"),
             QJsonDocument(body).toJson(QJsonDocument::Compact),
             {{"apikey", key}, {"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}});
    if (r.status / 100 != 2) qWarning() << "seeding failed" << r.status << r.body;
    return QJsonDocument::fromJson(r.body).object().value("id").toString();
}

// Mails the catcher received for an address, oldest first (each with text, html, subject, raw).
inline QList<QJsonObject> mailsTo(const QString& address) {
    const Reply list =
        http("GET", QUrl(env("MAIL_API_URL") + "/messages?to=" + QUrl::toPercentEncoding(address)));
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(list.body).array()) {
        const Reply one =
            http("GET", QUrl(env("MAIL_API_URL") + "/messages/" + v.toObject().value("id").toString()));
        out << QJsonDocument::fromJson(one.body).object();
    }
    return out;
}

inline QList<QJsonObject> waitForMails(const QString& address, int count, int ms = 10000) {
    QList<QJsonObject> mails;
    (void)QTest::qWaitFor([&] { return (mails = mailsTo(address)).size() >= count; }, ms);
    return mails;
}

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    bool has(const QString& prefix) const {
        for (const QString& l : lines())
            if (l.startsWith(prefix)) return true;
        return false;
    }
    QString joined() const { return lines().join(u'\n'); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) {
        lines() << msg;
        fprintf(stderr, "%s\n", qPrintable(msg));
    }
    QtMessageHandler previous_;
};

} // namespace nv_test
