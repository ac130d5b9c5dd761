#pragma once

#include "core/state/value.h"
#include "core/widgets/shell/user_chip.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace nv {

class ResponsiveScaffold;

// What a signed-in user sees around every destination: it follows the navigation index
// (appNavigationIndexProvider), builds that destination's screen afresh on every change
// and hands index, screen and the selection to ResponsiveScaffold. Ctrl+1 … Ctrl+7 pick
// the destinations.
class MainShell : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    using ScreenFactory = std::function<QWidget*(int index, QWidget* parent)>;

    struct Parts {
        state::Value<int>* navigationIndex = nullptr; // required; outlives the shell
        // The header's user chip; none (or a null pointer) hides it.
        const state::Readable<std::optional<UserChipInfo>>* user = nullptr;
        Factory makeSwitcher; // the studio switcher in the sidebar
        Factory makeBanner;   // the pending-invitations banner
        // Whether the backend answers; false shows the connection notice. Null: no notice.
        const state::Readable<bool>* reachable = nullptr;
        // When the shown data last matched the server (the connection notice says it).
        const state::Readable<std::optional<QDateTime>>* lastSynced = nullptr;
        std::function<void(QWidget* shell)> editProfile; // the chip was activated
        std::function<void()> signOut;                   // "Çıkış Yap"
        ScreenFactory makeScreen;                        // null: each destination's empty state
    };

    explicit MainShell(Parts parts, QWidget* parent = nullptr);

    ResponsiveScaffold* scaffold() const { return scaffold_; }
    UserChip* userChip() const { return chip_; }
    QWidget* connectionNotice() const { return notice_; }
    int currentIndex() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showIndex();
    void showUser();
    int clamped(int index) const;

    Parts parts_;
    ResponsiveScaffold* scaffold_;
    UserChip* chip_;
    QWidget* notice_ = nullptr;
};

// The calm placeholder of a destination whose screen is not there yet.
QWidget* makeEmptyDestination(int index, QWidget* parent = nullptr);

} // namespace nv
