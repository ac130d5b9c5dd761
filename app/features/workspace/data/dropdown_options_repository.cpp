/*
 * Loads and saves per-studio lists of dropdown options from three sources in turn.
 * SupabaseDropdownOptionsRemote reads and upserts one row of the options table, keyed by studio id
 * and kind key. DropdownOptionsRepository puts that remote in front of a QSettings store, which
 * keeps each list as compact JSON under a key built by localKey, and falls back to
 * DefaultDropdownOptions. getOptions refreshes the local copy whenever the remote yields a
 * non-empty list. saveOptions writes locally before trying the remote, so a save made offline
 * still survives, and currency lists are also kept under the "global" scope for callers with no
 * studio.
 */
#include "dropdown_options_repository.h"

#include <nv/backend/supabase_client.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QSettings>

namespace nv {

QCoro::Task<std::optional<QJsonValue>> SupabaseDropdownOptionsRemote::fetch(QString workspaceId,
                                                                            QString typeKey) {
    // maybeSingle gives an empty optional when no row matches this studio and kind; errors from
    // the client are not caught here and reach the caller.
    const auto row = co_await client_->from(QStringLiteral("studio_dropdown_options"))
                         .select(QStringLiteral("options"))
                         .eq(QStringLiteral("workspace_id"), workspaceId)
                         .eq(QStringLiteral("dropdown_type"), typeKey)
                         .maybeSingle();
    if (!row) co_return std::nullopt;
    // The raw JSON value is returned unchecked; getOptions decides whether it is a usable array.
    co_return row->value(QStringLiteral("options"));
}

QCoro::Task<> SupabaseDropdownOptionsRemote::upsert(QString workspaceId, QString typeKey,
                                                    QJsonArray options) {
    // updated_at is stamped on the client, in UTC ISO form with milliseconds.
    const QJsonObject row{
        {"workspace_id", workspaceId},
        {"dropdown_type", typeKey},
        {"options", options},
        {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    // The conflict target "workspace_id,dropdown_type" makes a second save for the same studio and
    // kind overwrite the row instead of adding one.
    co_await client_->from(QStringLiteral("studio_dropdown_options"))
        .upsert(row, QStringLiteral("workspace_id,dropdown_type"))
        .execute();
}

DropdownOptionsRepository::DropdownOptionsRepository(std::shared_ptr<DropdownOptionsRemote> remote,
                                                     std::shared_ptr<QSettings> settings)
    : remote_(std::move(remote)), settings_(std::move(settings)) {}

QString DropdownOptionsRepository::localKey(DropdownType type, const QString& workspaceId) {
    // A whitespace-only id counts as empty. Example: id " ab " with a kind whose key is k gives
    // "custom_dropdown_opts_ab_k", and an empty id gives "custom_dropdown_opts_global_k".
    const QString scope = workspaceId.trimmed().isEmpty() ? QStringLiteral("global") : workspaceId.trimmed();
    return QStringLiteral("custom_dropdown_opts_") + scope + u'_' + dropdownTypeKey(type);
}

std::optional<OptionList> DropdownOptionsRepository::readLocal(const QString& key) const {
    try {
        const QVariant stored = settings_->value(key);
        // A key that was never written yields an invalid QVariant, which means there is no local
        // list.
        if (!stored.isValid()) return std::nullopt;
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
        // The parse error is thrown only to reach the catch below, so corrupt stored text is
        // logged and treated like a missing entry.
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        // Valid JSON that is not an array, and an array that parses to no options, both count as
        // missing so the caller moves on to the next source.
        if (!doc.isArray()) return std::nullopt;
        OptionList options = optionsFromJson(doc.array());
        if (options.isEmpty()) return std::nullopt;
        return options;
    } catch (const std::exception& e) {
        qWarning().noquote() << "Reading dropdown options from the local preference store failed: " +
                                    QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

void DropdownOptionsRepository::writeLocal(const QString& key, const OptionList& options) {
    // Stored as a compact JSON string, the same form that readLocal parses back.
    settings_->setValue(
        key, QString::fromUtf8(QJsonDocument(optionsToJson(options)).toJson(QJsonDocument::Compact)));
    // sync forces the write out now, so status() reports on this write; a failure is only logged
    // and does not throw.
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        qWarning().noquote() << "Writing dropdown options to the local preference store failed: "
                                "the preference file could not be written";
}

QCoro::Task<OptionList> DropdownOptionsRepository::getOptions(DropdownType type, QString workspaceId) {
    // An empty or blank id skips the remote and reads the "global" key.
    const QString studio = workspaceId.trimmed();
    // The studio's shared copy comes first, so every member sees the same lists.
    if (!studio.isEmpty() && remote_) {
        try {
            const auto options = co_await remote_->fetch(studio, dropdownTypeKey(type));
            // A non-array answer, a list that parses empty and a thrown error all fall through to
            // the local copy.
            if (options && options->isArray()) {
                const OptionList list = optionsFromJson(options->toArray());
                if (!list.isEmpty()) {
                    // The fresh remote list is mirrored locally, so a later call made offline
                    // returns it.
                    writeLocal(localKey(type, studio), list);
                    co_return list;
                }
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Supabase dropdown options fetch fallback: " +
                                        QString::fromUtf8(e.what());
        }
    }
    if (auto local = readLocal(localKey(type, studio))) co_return *local;
    // A studio with no currency list of its own falls back to the global currency list, such as
    // the one saved from the sign-up form.
    if (type == DropdownType::currency && !studio.isEmpty()) {
        if (auto global = readLocal(localKey(type, {}))) co_return *global;
    }
    // Defaults are returned without being saved.
    co_return DefaultDropdownOptions::getDefaults(type);
}

QCoro::Task<> DropdownOptionsRepository::saveOptions(OptionList options, DropdownType type,
                                                     QString workspaceId) {
    const QString studio = workspaceId.trimmed();
    // The local write comes first and always happens, so the list persists even if the remote
    // upsert below fails.
    writeLocal(localKey(type, studio), options);
    // The sign-up form has no studio and reads the global currency list.
    if (type == DropdownType::currency && !studio.isEmpty()) writeLocal(localKey(type, {}), options);
    // The remote upsert runs only for a real studio; its errors are logged and swallowed, so
    // saveOptions does not throw because of the backend.
    if (!studio.isEmpty() && remote_) {
        try {
            co_await remote_->upsert(studio, dropdownTypeKey(type), optionsToJson(options));
        } catch (const std::exception& e) {
            qWarning().noquote()
                << "Could not upsert dropdown options to Supabase (offline or table not migrated): " +
                       QString::fromUtf8(e.what());
        }
    }
}

QCoro::Task<OptionList> DropdownOptionsRepository::resetToDefaults(DropdownType type, QString workspaceId) {
    OptionList defaults = DefaultDropdownOptions::getDefaults(type);
    // Saving the defaults overwrites both the local and the remote copies, so later getOptions
    // calls return them instead of an older custom list.
    co_await saveOptions(defaults, type, workspaceId);
    co_return defaults;
}

} // namespace nv
