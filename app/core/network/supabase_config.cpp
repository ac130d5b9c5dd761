/*
 * Performs the backend start-up once: load the configuration file, pick and check the address and
 * public key, create the client and hand it to SessionState, then wait a limited time for its
 * initialisation. Completion and watch() turn the client's task into a signal plus a captured
 * exception so the wait can use a timeout. A timeout only logs, while an error from loading or
 * initialisation is rethrown and leaves initialized_ false.
 */
#include "supabase_config.h"

#include "build_settings.h"
#include "core/config/resource_paths.h"
#include "core/errors.h"
#include "supabase_providers.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QUrl>

#include <nv/backend/supabase_client.h>

namespace nv {

namespace {

// Emits `done` when a task finishes, so that a wait can be limited in time.
class Completion : public QObject {
    Q_OBJECT
public:
    std::exception_ptr error;
    bool finished = false;
signals:
    void done();
};

// The shared_ptr keeps the Completion alive after initialize() stops waiting, so a late finish
// still has somewhere to write.
QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<Completion> c) {
    try {
        co_await std::move(task);
    } catch (...) {
        c->error = std::current_exception();
    }
    c->finished = true;
    emit c->done();
}

std::shared_ptr<backend::SupabaseClient> defaultFactory(const QUrl& url, const QString& key) {
    return std::make_shared<backend::SupabaseClient>(url, key);
}

} // namespace

SupabaseConfig::Options SupabaseConfig::defaults() {
    Options o;
    o.envPath = config::envFilePath();
    o.defaultUrl = QStringLiteral(NV_DEFAULT_SUPABASE_URL);
    o.defaultAnonKey = QStringLiteral(NV_DEFAULT_SUPABASE_ANON_KEY);
    return o;
}

SupabaseConfig::SupabaseConfig(config::EnvStore& env, SessionState& session, Options options)
    : env_(env), session_(session), options_(std::move(options)) {
    if (!options_.makeClient) options_.makeClient = &defaultFactory;
}

QCoro::Task<> SupabaseConfig::initialize() {
    if (initialized_) co_return;

    const auto loaded = co_await env_.load(options_.envPath, options_.envLimit, options_.reader);
    if (loaded.kind == config::EnvStore::LoadOutcome::Kind::TimedOut)
        qWarning().noquote() << "Warning: .env loading timed out.";
    else if (loaded.kind == config::EnvStore::LoadOutcome::Kind::Failed)
        qWarning().noquote() << "Warning: Could not load .env file: " + loaded.error;

    // Throws NotInitializedError when the file did not load: start-up fails here.
    const QString url = env_.get(QStringLiteral("SUPABASE_URL")).value_or(options_.defaultUrl);
    // value_or only replaces a missing key: "SUPABASE_URL=" in the file yields an empty address,
    // which the check below reports as missing.
    const QString anonKey = env_.get(QStringLiteral("SUPABASE_ANON_KEY")).value_or(options_.defaultAnonKey);
    // A service-role key is only detected and warned about; it is never passed to the client.
    if (!env_.getOr(QStringLiteral("SUPABASE_SERVICE_ROLE_KEY"), {}).isEmpty())
        qWarning().noquote() << "Warning: SUPABASE_SERVICE_ROLE_KEY in .env is ignored: "
                                "administrative keys must not be shipped with the application.";

    auto completion = std::make_shared<Completion>();
    try {
        // Neither the file nor the build gave a value: say which key is missing.
        QStringList missing;
        if (url.trimmed().isEmpty()) missing << QStringLiteral("SUPABASE_URL");
        if (anonKey.trimmed().isEmpty()) missing << QStringLiteral("SUPABASE_ANON_KEY");
        if (!missing.isEmpty())
            throw AppError(
                QStringLiteral("Missing backend setting: %1. Set it in the configuration file (.env) "
                               "or give it when building the program.")
                    .arg(missing.join(QStringLiteral(" and "))));
        const QUrl address(url, QUrl::StrictMode);
        if (!address.isValid() || address.host().isEmpty() ||
            (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
            throw AppError(QStringLiteral("Invalid backend address: expected an http(s) URL with a host"));
        auto client = options_.makeClient(address, anonKey);
        session_.setClient(client); // the client exists as soon as its start begins
        // The watched task starts right away and may finish before the wait below, which is why
        // finished is checked first.
        watch(client->initialize(), completion);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Supabase initialize error: " + QString::fromUtf8(e.what());
        throw;
    }
    if (!completion->finished) {
        const auto done = co_await qCoro(completion.get(), &Completion::done, options_.initLimit);
        // A timeout is only warned about; without an error initialized_ still becomes true.
        if (!done.has_value() && !completion->finished)
            qWarning().noquote() << "Warning: Supabase.initialize timed out.";
    }
    // The exception captured by watch() is rethrown here, logged and passed to the caller.
    if (completion->error) {
        try {
            std::rethrow_exception(completion->error);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Supabase initialize error: " + QString::fromUtf8(e.what());
            throw;
        }
    }
    initialized_ = true;
}

} // namespace nv

#include "supabase_config.moc"
