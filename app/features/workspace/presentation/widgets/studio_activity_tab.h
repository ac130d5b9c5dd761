#pragma once

#include "core/widgets/list/record_table_model.h"
#include "features/workspace/data/audit_log_repository.h"

#include <QCoro/QCoroTask>

#include <QWidget>

class QLabel;
class QPushButton;

namespace nv {

class OptionComboBox;
class RecordListView;
class WorkspaceState;

// "Etkinlik": who created, changed or deleted which money record of the current
// studio and when, newest first, filtered by member and kind, a page at a time. Read
// from the database's trail, which only those who may manage the team can read.
class StudioActivityTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;

    explicit StudioActivityTab(WorkspaceState& state, QWidget* parent = nullptr);

    OptionComboBox* memberFilter() const { return member_; }
    OptionComboBox* kindFilter() const { return kind_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QLabel* pageLabel() const { return pageLabel_; }
    RecordListView* list() const { return list_; }
    const RecordTableModel<AuditEntry>& model() const { return model_; }
    AuditQuery query() const { return query_; }

    // Shows a page without reading it (the demo shots).
    void showPage(const AuditPage& page);
    // Reads the page of the current query again.
    QCoro::Task<> reload();
    // The name shown for the member who made a change.
    QString memberName(const QString& userId) const;

private:
    void fillMemberFilter();
    void setColumns();
    void setQuery(AuditQuery q);

    WorkspaceState& state_;
    RecordTableModel<AuditEntry> model_;
    AuditQuery query_;
    AuditPage page_;
    quint64 generation_ = 0;
    OptionComboBox* member_;
    OptionComboBox* kind_;
    RecordListView* list_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* pageLabel_;
};

} // namespace nv
