/*
 * Keeps a warning callout above the screen in step with reachability. follow runs once in the
 * constructor and again on every change of the reachable value or of the last-synced time; it
 * rewrites the text and the accessible name and shows the widget only while the backend is
 * reported unreachable.
 */
#include "connection_notice.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nv {

const QString ConnectionNotice::kText = QStringLiteral("Sunucuya ulaşılamıyor. Yeniden deneniyor…");

QString ConnectionNotice::textFor(const std::optional<QDateTime>& lastSynced) {
    // A missing or invalid time falls back to the plain retrying text.
    if (!lastSynced || !lastSynced->isValid()) return kText;
    return QStringLiteral("Çevrimdışı — son eşitleme %1")
        .arg(lastSynced->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

ConnectionNotice::ConnectionNotice(const state::Readable<bool>& reachable, const SyncedValue* lastSynced,
                                   QWidget* parent)
    : QWidget(parent), reachable_(reachable), lastSynced_(lastSynced) {
    setObjectName(QStringLiteral("connectionNotice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 0);
    auto* box = new QFrame(this);
    AppTheme::setRole(box, "callout", "warning");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("cloud_off"), colors::color(colors::warning), 20, box));
    text_ = new QLabel(kText, box);
    text_->setObjectName(QStringLiteral("connectionNoticeText"));
    // Plain text format so the message is never interpreted as rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    outer->addWidget(box);
    // The notice announces itself to screen readers when it appears.
    setAccessibleName(kText);
    connect(&reachable_, &state::Observable::changed, this, &ConnectionNotice::follow);
    if (lastSynced_) connect(lastSynced_, &state::Observable::changed, this, &ConnectionNotice::follow);
    follow();
}

void ConnectionNotice::follow() {
    // An error in the reachable value counts as not offline, so the notice stays hidden.
    const bool offline = !reachable_.hasError() && !reachable_.peek();
    // Without a last-synced source the plain text is used; with one, valueOr supplies none in
    // place of a value it cannot give.
    const QString text = textFor(lastSynced_ ? lastSynced_->valueOr(std::nullopt) : std::nullopt);
    text_->setText(text);
    // The accessible name follows the text, so screen readers also get the last-sync time.
    setAccessibleName(text);
    setVisible(offline);
}

} // namespace nv
