/*
 * Keeps the current studio's option lists in `lists`, an async value that other code observes. The
 * constructor ties changes of the studio id and of the repository to `reload`. Each reload bumps a
 * generation counter, so a load whose generation no longer matches drops its results instead of
 * overwriting a newer one. Edits go through `change`, which waits for a running load, publishes
 * the edited map at once, then saves only the edited kind. Without a repository, loads publish the
 * defaults and edits stay in memory.
 */
#include "studio_dropdown_options_notifier.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace nv {

namespace {
// Ids match case-insensitively, so "EUR" and "eur" count as the same option when adding, updating
// or deleting.
bool sameId(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

StudioDropdownOptionsNotifier::StudioDropdownOptionsNotifier(
    const state::Readable<QString>& workspaceId,
    const state::Readable<std::shared_ptr<DropdownOptionsRepository>>& repository, QObject* parent)
    : QObject(parent), workspaceId_(workspaceId), repository_(repository) {
    connect(&workspaceId_, &state::Observable::changed, this, &StudioDropdownOptionsNotifier::reload);
    connect(&repository_, &state::Observable::changed, this, &StudioDropdownOptionsNotifier::reload);
    // Loads once right away, so `lists` leaves its initial state without waiting for a first
    // change.
    reload();
}

// Two quick studio switches start loads 1 and 2; load 1 then stops at its next check because 1 no
// longer equals `generation_`.
void StudioDropdownOptionsNotifier::reload() { load(++generation_); }

QCoro::Task<> StudioDropdownOptionsNotifier::load(int generation) {
    // The coroutine may resume after the notifier is gone; the guarded pointer lets the checks
    // below stop before any member is touched.
    QPointer<StudioDropdownOptionsNotifier> self(this);
    loading_ = true;
    lists.set(state::AsyncValue<DropdownOptionsMap>::loading());
    const auto repository = repository_.peek();
    const QString studio = workspaceId_.peek();
    DropdownOptionsMap map;
    QString failure;
    if (repository) {
        try {
            for (DropdownType type : allDropdownTypes()) {
                const OptionList list = co_await repository->getOptions(type, studio);
                if (!self || generation != generation_) co_return; // a newer load took over
                map.insert(type, list);
            }
        } catch (const std::exception& e) {
            // A failure on any kind discards the partial map, and the published value becomes an
            // error with the exception's message.
            failure = QString::fromUtf8(e.what());
        }
    } else {
        for (DropdownType type : allDropdownTypes())
            map.insert(type, DefaultDropdownOptions::getDefaults(type));
    }
    // Checked again because the catch path reaches here without the per-kind check inside the
    // loop.
    if (!self || generation != generation_) co_return;
    loading_ = false;
    // `failure` stays a null string unless an exception set it, which chooses data over error.
    lists.set(failure.isNull() ? state::AsyncValue<DropdownOptionsMap>::data(map)
                               : state::AsyncValue<DropdownOptionsMap>::error(failure));
    emit loadFinished();
}

OptionList StudioDropdownOptionsNotifier::options(DropdownType type) const {
    // `value()` is null while loading or after an error, which sends every kind to its defaults.
    const auto* map = lists.peek().value();
    if (!map || !map->contains(type)) return DefaultDropdownOptions::getDefaults(type);
    return map->value(type);
}

// Loops rather than waiting once, because another load may have started by the time the signal
// arrives; a superseded load emits nothing, but the newer one does.
QCoro::Task<> StudioDropdownOptionsNotifier::waitForLoad() {
    while (loading_) co_await qCoro(this, &StudioDropdownOptionsNotifier::loadFinished);
}

template <typename F>
QCoro::Task<bool> StudioDropdownOptionsNotifier::change(DropdownType type, F edit) {
    QPointer<StudioDropdownOptionsNotifier> self(this);
    // Waiting keeps an in-flight load from later replacing the edit with the lists it fetched.
    co_await waitForLoad();
    if (!self) co_return false;
    const auto* current = lists.peek().value();
    // After a failed load this starts from an empty map, so the published value then holds only
    // the edited kind.
    DropdownOptionsMap map = current ? *current : DropdownOptionsMap{};
    OptionList list = map.contains(type) ? map.value(type) : DefaultDropdownOptions::getDefaults(type);
    edit(list);
    map.insert(type, list);
    // Published before saving, so the change shows even when the save fails; a false result does
    // not roll it back.
    lists.set(state::AsyncValue<DropdownOptionsMap>::data(map));
    const auto repository = repository_.peek();
    if (!repository) co_return true;
    try {
        // Saves the whole edited list of this kind for the studio that is current at save time.
        co_await repository->saveOptions(list, type, workspaceId_.peek());
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> StudioDropdownOptionsNotifier::addOption(DropdownType type, CustomDropdownOption option) {
    return change(type, [option](OptionList& list) {
        for (auto& o : list)
            if (sameId(o.id, option.id)) {
                o = option;
                return;
            }
        list.append(option);
    });
}

QCoro::Task<bool> StudioDropdownOptionsNotifier::updateOption(DropdownType type, QString id,
                                                              CustomDropdownOption option) {
    return change(type, [id, option](OptionList& list) {
        for (auto& o : list)
            if (sameId(o.id, id)) {
                o = option; // in place, also when the id itself changes
                return;
            }
        list.append(option);
    });
}

QCoro::Task<bool> StudioDropdownOptionsNotifier::deleteOption(DropdownType type, QString id) {
    return change(type, [type, id](OptionList& list) {
        list.removeIf([&](const CustomDropdownOption& o) { return sameId(o.id, id); });
        if (list.isEmpty()) list = DefaultDropdownOptions::getDefaults(type);
    });
}

QCoro::Task<bool> StudioDropdownOptionsNotifier::resetToDefaults(DropdownType type) {
    return change(type, [type](OptionList& list) { list = DefaultDropdownOptions::getDefaults(type); });
}

} // namespace nv
