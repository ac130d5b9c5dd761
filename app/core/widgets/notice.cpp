/*
 * Builds short-lived notices. makeNotice assembles a styled row of a white icon and wrapping text
 * for one kind, and showNotice places it over the bottom centre of the host's window, shows it and
 * deletes it after the delay.
 */
#include "notice.h"

#include "core/config/app_colors.h"
#include "material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace nv {

QWidget* makeNotice(const QString& text, NoticeKind kind, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_StyledBackground);
    // Success is the starting point; a kind matched by none of the branches below keeps the
    // success name and glyph.
    const char* name = "success";
    const char* glyph = "check_circle";
    if (kind == NoticeKind::Failure) {
        name = "failure";
        glyph = "error";
    } else if (kind == NoticeKind::Warning) {
        name = "warning";
        glyph = "warning_amber";
    } else if (kind == NoticeKind::Neutral) {
        name = "neutral";
        glyph = "info";
    }
    box->setProperty("noticeKind", name); // the theme colours each kind
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    auto* icon = new IconLabel(QString::fromLatin1(glyph), colors::color(colors::white), 20, box);
    auto* label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("noticeText"));
    label->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(label, 1);
    return box;
}

QWidget* showNotice(QWidget* host, const QString& text, NoticeKind kind, int durationMs) {
    QWidget* window = host ? host->window() : nullptr;
    QWidget* notice = makeNotice(text, kind, window);
    // Without a host the notice is returned unparented, unplaced, hidden and with no timer.
    if (!window) return notice;
    // At most 560 px and at least 16 px in from each side: a 400 px window gives 368, a 1000 px
    // window 560.
    const int width = qMin(560, window->width() - 32);
    notice->setFixedWidth(width);
    notice->adjustSize();
    // Centred horizontally and 24 px above the window's bottom edge, in the window's own
    // coordinates.
    notice->move((window->width() - width) / 2, window->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    // The timer uses the notice as its context, and the guard checks once more that the notice
    // still exists before calling deleteLater.
    QPointer<QWidget> guard(notice);
    QTimer::singleShot(durationMs, notice, [guard] {
        if (guard) guard->deleteLater();
    });
    return notice;
}

} // namespace nv
