/*
 * Switches between the caller's content, kept at index 0, and loading, empty and error pages that
 * are built once. face_ records the last face asked for, so setContent can replace the content
 * widget and still show it when content was current. The empty and retry buttons are exposed as
 * signals, and setters hide labels and buttons whose text is empty.
 */
#include "state_view.h"

#include "core/config/app_colors.h"
#include "core/widgets/material_icon.h"
#include "spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

namespace {

// The stretch added here, together with the one each builder adds after its last widget, keeps the
// column centred vertically.
QVBoxLayout* centredColumn(QWidget* page) {
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(10);
    col->addStretch(1);
    return col;
}

QLabel* centredLabel(QWidget* parent, const char* textStyle, const char* tone) {
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    if (textStyle) l->setProperty("textStyle", textStyle);
    if (tone) l->setProperty("tone", tone);
    return l;
}

} // namespace

StateView::StateView(QWidget* content, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("stateView"));
    loading_ = buildLoading();
    empty_ = buildEmpty();
    error_ = buildError();
    addWidget(loading_);
    addWidget(empty_);
    addWidget(error_);
    // A null content gets a blank widget, so content_ is set once construction ends.
    setContent(content ? content : new QWidget);
}

QWidget* StateView::buildLoading() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("stateLoading"));
    auto* col = centredColumn(page);
    col->addWidget(new Spinner(32, page), 0, Qt::AlignHCenter);
    loadingText_ = centredLabel(page, "caption", nullptr);
    // Stays hidden until setLoadingText gives non-empty text.
    loadingText_->hide();
    col->addWidget(loadingText_);
    col->addStretch(1);
    return page;
}

QWidget* StateView::buildEmpty() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("stateEmpty"));
    auto* col = centredColumn(page);
    emptyIcon_ = new IconLabel(QStringLiteral("inbox"), colors::color(colors::textMuted), 48, page);
    col->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    col->addSpacing(4);
    emptyHeading_ = centredLabel(page, "heading", nullptr);
    emptyHeading_->setObjectName(QStringLiteral("stateEmptyHeading"));
    col->addWidget(emptyHeading_);
    emptyText_ = centredLabel(page, nullptr, "secondary");
    emptyText_->setObjectName(QStringLiteral("stateEmptyText"));
    col->addWidget(emptyText_);
    emptyAction_ = new QPushButton(page);
    emptyAction_->setObjectName(QStringLiteral("stateEmptyAction"));
    emptyAction_->setCursor(Qt::PointingHandCursor);
    // Stays hidden until setEmptyState gives an action text.
    emptyAction_->hide();
    connect(emptyAction_, &QPushButton::clicked, this, &StateView::emptyActionTriggered);
    col->addSpacing(8);
    col->addWidget(emptyAction_, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

QWidget* StateView::buildError() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("stateError"));
    auto* col = centredColumn(page);
    col->addWidget(new IconLabel(QStringLiteral("cloud_off"), colors::color(colors::danger), 44, page), 0,
                   Qt::AlignHCenter);
    col->addSpacing(4);
    errorHeading_ = centredLabel(page, "heading", nullptr);
    errorHeading_->setText(QStringLiteral("Veriler yüklenemedi"));
    col->addWidget(errorHeading_);
    errorText_ = centredLabel(page, nullptr, "danger");
    errorText_->setObjectName(QStringLiteral("stateErrorText"));
    // The message is selectable so it can be copied.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(errorText_);
    retry_ = new QPushButton(QStringLiteral("Tekrar Dene"), page);
    retry_->setObjectName(QStringLiteral("stateRetry"));
    retry_->setProperty("variant", "outline");
    retry_->setIcon(materialIcon(QStringLiteral("refresh"), colors::color(colors::text), 18));
    retry_->setCursor(Qt::PointingHandCursor);
    connect(retry_, &QPushButton::clicked, this, &StateView::retryRequested);
    col->addSpacing(8);
    col->addWidget(retry_, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

void StateView::setContent(QWidget* content) {
    // The previous content is removed from the stack and deleted later, so a widget passed here is
    // owned and destroyed by the StateView.
    if (content_) {
        removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    // Index 0 keeps content first, ahead of the three built pages.
    insertWidget(0, content_);
    // The new content is shown only when content was the current face; otherwise the current face
    // stays.
    if (face_ == Face::Content) setCurrentWidget(content_);
}

void StateView::setEmptyState(const QString& icon, const QString& heading, const QString& text,
                              const QString& actionText) {
    emptyIcon_->setIcon(icon);
    emptyHeading_->setText(heading);
    emptyHeading_->setVisible(!heading.isEmpty());
    emptyText_->setText(text);
    emptyText_->setVisible(!text.isEmpty());
    emptyAction_->setText(actionText);
    emptyAction_->setVisible(!actionText.isEmpty());
}

void StateView::setLoadingText(const QString& text) {
    loadingText_->setText(text);
    loadingText_->setVisible(!text.isEmpty());
}

void StateView::setErrorHeading(const QString& heading) {
    errorHeading_->setText(heading);
    errorHeading_->setVisible(!heading.isEmpty());
}

void StateView::setRetryAvailable(bool available) { retry_->setVisible(available); }

void StateView::showContent() {
    face_ = Face::Content;
    setCurrentWidget(content_);
}

void StateView::showLoading() {
    face_ = Face::Loading;
    setCurrentWidget(loading_);
}

void StateView::showEmpty() {
    face_ = Face::Empty;
    setCurrentWidget(empty_);
}

void StateView::showError(const QString& message) {
    face_ = Face::Error;
    errorText_->setText(message);
    setCurrentWidget(error_);
}

// Outside the error face this gives an empty string, even if an earlier message is still in the
// label.
QString StateView::errorMessage() const { return face_ == Face::Error ? errorText_->text() : QString(); }

} // namespace nv
