#pragma once

#include "core/state/async_value.h"
#include "core/state/value.h"
#include "features/workspace/data/dropdown_options_repository.h"

#include <QMap>

namespace nv {

using DropdownOptionsMap = QMap<DropdownType, OptionList>;

// The eight option lists of the current studio. Reloads all of them when the
// studio (or the repository) changes; changes publish at once and save after.
class StudioDropdownOptionsNotifier : public QObject {
    Q_OBJECT
public:
    StudioDropdownOptionsNotifier(
        const state::Readable<QString>& workspaceId,
        const state::Readable<std::shared_ptr<DropdownOptionsRepository>>& repository,
        QObject* parent = nullptr);

    state::Value<state::AsyncValue<DropdownOptionsMap>> lists;

    // The list of one kind for forms: the defaults while loading, after a failure,
    // or when the map has no entry for the kind.
    OptionList options(DropdownType type) const;
    bool isLoading() const { return loading_; }

    // Each waits for a running load of the current studio before it changes a list.
    QCoro::Task<bool> addOption(DropdownType type, CustomDropdownOption option);
    QCoro::Task<bool> updateOption(DropdownType type, QString id, CustomDropdownOption option);
    QCoro::Task<bool> deleteOption(DropdownType type, QString id);
    QCoro::Task<bool> resetToDefaults(DropdownType type);

    // Reloads every list (also done automatically when the studio changes).
    void reload();

signals:
    void loadFinished();

private:
    QCoro::Task<> load(int generation);
    QCoro::Task<> waitForLoad();
    template <typename F>
    QCoro::Task<bool> change(DropdownType type, F edit);

    const state::Readable<QString>& workspaceId_;
    const state::Readable<std::shared_ptr<DropdownOptionsRepository>>& repository_;
    int generation_ = 0;
    bool loading_ = false;
};

} // namespace nv
