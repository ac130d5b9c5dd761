#pragma once

#include "features/workspace/domain/custom_dropdown_option.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QSettings;

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// The backend side of the option lists: one row of "studio_dropdown_options" per
// studio and kind.
class DropdownOptionsRemote {
public:
    virtual ~DropdownOptionsRemote() = default;
    // The row's "options", or none when there is no row. Throws on failure.
    virtual QCoro::Task<std::optional<QJsonValue>> fetch(QString workspaceId, QString typeKey) = 0;
    // Upserts on (workspace_id, dropdown_type). Throws on failure.
    virtual QCoro::Task<> upsert(QString workspaceId, QString typeKey, QJsonArray options) = 0;
};

class SupabaseDropdownOptionsRemote final : public DropdownOptionsRemote {
public:
    explicit SupabaseDropdownOptionsRemote(std::shared_ptr<backend::SupabaseClient> client)
        : client_(std::move(client)) {}
    QCoro::Task<std::optional<QJsonValue>> fetch(QString workspaceId, QString typeKey) override;
    QCoro::Task<> upsert(QString workspaceId, QString typeKey, QJsonArray options) override;

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

// Loads and saves the option lists: the backend copy (for a studio) first, then
// the local preference store, then the built-in defaults. Never fails: every
// failure is logged and the next source is used.
class DropdownOptionsRepository {
public:
    // `remote` may be null (no backend); `settings` is the local preference store.
    DropdownOptionsRepository(std::shared_ptr<DropdownOptionsRemote> remote,
                              std::shared_ptr<QSettings> settings);

    QCoro::Task<OptionList> getOptions(DropdownType type, QString workspaceId);
    QCoro::Task<> saveOptions(OptionList options, DropdownType type, QString workspaceId);
    QCoro::Task<OptionList> resetToDefaults(DropdownType type, QString workspaceId);

    // "custom_dropdown_opts_" + (studio id trimmed, or "global") + "_" + kind key.
    static QString localKey(DropdownType type, const QString& workspaceId);

private:
    std::optional<OptionList> readLocal(const QString& key) const;
    void writeLocal(const QString& key, const OptionList& options);

    std::shared_ptr<DropdownOptionsRemote> remote_;
    std::shared_ptr<QSettings> settings_;
};

} // namespace nv
