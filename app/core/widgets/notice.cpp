#include "notice.h"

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
    const char* name = "success";
    const char* bg = "#059669";
    const char* glyph = "check_circle";
    if (kind == NoticeKind::Failure) {
        name = "failure";
        bg = "#DC2626";
        glyph = "error";
    } else if (kind == NoticeKind::Neutral) {
        name = "neutral";
        bg = "#64748B";
        glyph = "info";
    }
    box->setProperty("noticeKind", name);
    box->setStyleSheet(QStringLiteral("#notice { background: %1; border-radius: 8px; }"
                                      "#notice QLabel { color: white; background: transparent; }")
                           .arg(QLatin1String(bg)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(QString::fromLatin1(glyph), box);
    icon->setProperty("icon", true);
    icon->setStyleSheet(QStringLiteral("font-family: 'Material Icons'; font-size: 20px;"));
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
    if (!window) return notice;
    const int width = qMin(560, window->width() - 32);
    notice->setFixedWidth(width);
    notice->adjustSize();
    notice->move((window->width() - width) / 2, window->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    QPointer<QWidget> guard(notice);
    QTimer::singleShot(durationMs, notice, [guard] {
        if (guard) guard->deleteLater();
    });
    return notice;
}

} // namespace nv
