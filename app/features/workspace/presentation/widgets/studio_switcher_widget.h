#pragma once

#include "features/workspace/domain/workspace_model.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QPushButton>

class QLabel;
class QVBoxLayout;

namespace nv {

class ColorDot;
class ColorText;

class WorkspaceState;
class StudioSwitcherMenu;

// Upper-case form of a role label as the switcher and the banner show it (Turkish
// casing: "Gözlemci" → "GÖZLEMCİ").
QString roleBadgeText(const QString& role);

// The current studio in the desktop sidebar: a dark rounded box with the studio's name
// (or "Stüdyo Yükleniyor..." while there is none) and the user's role in it. Clicking it
// (or Space / Enter) opens the list of the user's studios just below; choosing one
// selects it.
class StudioSwitcherWidget : public QPushButton {
    Q_OBJECT
public:
    explicit StudioSwitcherWidget(WorkspaceState& state, QWidget* parent = nullptr);
    ~StudioSwitcherWidget() override;

    QString studioNameText() const;
    QString roleText() const;

    // Opens the menu below the switcher; returns it (also reachable through menu()).
    StudioSwitcherMenu* openMenu();
    StudioSwitcherMenu* menu() const { return menu_; }

    // The studios the menu lists: the latest loaded list (kept while reloading or after a
    // failure), empty before any list was loaded.
    const QList<WorkspaceModel>& listedStudios() const { return studios_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void choose(const QString& workspaceId);

    WorkspaceState& state_;
    QList<WorkspaceModel> studios_;
    QLabel* name_;
    ColorDot* dot_;
    ColorText* role_;
    QString fullName_;
    QPointer<StudioSwitcherMenu> menu_;
};

// One studio in the switcher's menu.
class StudioMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    StudioMenuItem(const WorkspaceModel& studio, bool current, QWidget* parent = nullptr);
    QString workspaceId() const { return id_; }
    bool isCurrent() const { return current_; }
    QString badgeText() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override { update(); }

private:
    QString id_;
    bool current_;
    QString badge_;
    QColor roleColor_;
};

// The popup list: the heading "STÜDYOLARINIZ" and one entry per studio. Arrow keys move
// between entries, Enter or Space chooses, Escape closes.
class StudioSwitcherMenu : public QFrame {
    Q_OBJECT
public:
    StudioSwitcherMenu(const QList<WorkspaceModel>& studios, const QString& currentId, QWidget* parent);
    const QList<StudioMenuItem*>& items() const { return items_; }
    QLabel* heading() const { return heading_; }

signals:
    void chosen(const QString& workspaceId);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void moveFocus(int delta);

    QLabel* heading_;
    QList<StudioMenuItem*> items_;
};

} // namespace nv
