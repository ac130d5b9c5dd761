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

ConnectionNotice::ConnectionNotice(const state::Readable<bool>& reachable, QWidget* parent)
    : QWidget(parent), reachable_(reachable) {
    setObjectName(QStringLiteral("connectionNotice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 0);
    auto* box = new QFrame(this);
    AppTheme::setRole(box, "callout", "warning");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("cloud_off"), colors::color(colors::warning), 20, box));
    auto* text = new QLabel(kText, box);
    text->setObjectName(QStringLiteral("connectionNoticeText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    outer->addWidget(box);
    // The notice announces itself to screen readers when it appears.
    setAccessibleName(kText);
    connect(&reachable_, &state::Observable::changed, this, &ConnectionNotice::follow);
    follow();
}

void ConnectionNotice::follow() {
    const bool offline = !reachable_.hasError() && !reachable_.peek();
    setVisible(offline);
}

} // namespace nv
