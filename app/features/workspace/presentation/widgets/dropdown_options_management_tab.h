#pragma once

#include "features/workspace/domain/custom_dropdown_option.h"

#include <QCoro/QCoroTask>

#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nv {

class Chip;
class IconLabel;
class ConfirmDialog;
class CustomOptionDialog;
class StudioDropdownOptionsNotifier;

// The "Açılır Listeler" tab of the studio management screen: one chip per option list,
// the chosen list with its entries, and for managers the buttons to add, edit, delete
// and reset entries. Others see the lists read-only under a note.
class DropdownOptionsManagementTab : public QWidget {
    Q_OBJECT
public:
    DropdownOptionsManagementTab(StudioDropdownOptionsNotifier& options, bool canManage,
                                 QWidget* parent = nullptr);

    DropdownType selectedType() const { return selected_; }
    void selectType(DropdownType type);

    QFrame* readOnlyNote() const { return note_; } // null for managers
    QList<Chip*> typeChips() const { return chips_; }
    QLabel* countBadge() const { return count_; }
    QPushButton* resetButton() const { return reset_; } // null without canManage
    QPushButton* addButton() const { return add_; }     // null without canManage
    // The rows shown (object name "optionRow", property "optionId").
    QList<QFrame*> rows() const;
    QLabel* emptyText() const { return empty_; }

    CustomOptionDialog* openAdd();
    CustomOptionDialog* openEdit(const CustomDropdownOption& option);
    ConfirmDialog* confirmDelete(const CustomDropdownOption& option);
    ConfirmDialog* confirmReset();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildTypeCard();
    void placeChips();
    QWidget* buildListCard();
    QFrame* buildRow(const CustomDropdownOption& option);
    void refresh();
    QCoro::Task<> add(DropdownType type, CustomDropdownOption option);
    QCoro::Task<> edit(DropdownType type, QString oldId, CustomDropdownOption option);
    QCoro::Task<> remove(DropdownType type, CustomDropdownOption option);
    QCoro::Task<> reset(DropdownType type);

    StudioDropdownOptionsNotifier& options_;
    bool canManage_;
    DropdownType selected_ = DropdownType::projectStatus;
    QFrame* note_ = nullptr;
    QList<Chip*> chips_;
    QGridLayout* chipGrid_ = nullptr;
    int chipColumns_ = 0;
    IconLabel* headerIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* add_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace nv
