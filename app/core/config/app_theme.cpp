#include "app_theme.h"

#include "app_colors.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStyle>
#include <QWidget>

namespace nv {

namespace {

struct Scheme {
    QRgb page, surface, surfaceAlt, text, textSecondary, border, fieldFill;
};

Scheme scheme(AppTheme::Mode mode) {
    if (mode == AppTheme::Mode::Dark)
        return {colors::dark, 0x1E293B, 0x334155, 0xF8FAFC, colors::textMuted, 0x334155, 0x1E293B};
    return {colors::page, 0xFFFFFF, colors::fieldFill, colors::text, colors::textSecondary,
            colors::border, colors::fieldFill};
}

} // namespace

void AppTheme::loadFonts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const auto families = QFontDatabase::families();
    auto ensure = [&](const QString& family, const QStringList& files) {
        if (families.contains(family)) return;
        for (const QString& f : files)
            if (QFile::exists(f)) QFontDatabase::addApplicationFont(f);
    };
    ensure(QStringLiteral("Inter"),
           {QStringLiteral(":/fonts/Inter-Regular.otf"),
            QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf"),
            QStringLiteral("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf"),
            QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Bold.otf")});
    ensure(QStringLiteral("Material Icons"),
           {QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/"
                           "MaterialIcons-Regular.ttf")});
}

QString AppTheme::textFamily() { return QStringLiteral("Inter"); }
QString AppTheme::iconFamily() { return QStringLiteral("Material Icons"); }

QPalette AppTheme::palette(Mode mode) {
    const Scheme s = scheme(mode);
    QPalette p;
    p.setColor(QPalette::Window, QColor::fromRgb(s.page));
    p.setColor(QPalette::WindowText, QColor::fromRgb(s.text));
    p.setColor(QPalette::Base, QColor::fromRgb(s.surface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgb(s.surfaceAlt));
    p.setColor(QPalette::Text, QColor::fromRgb(s.text));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgb(colors::textSecondary));
    p.setColor(QPalette::Button, QColor::fromRgb(s.surface));
    p.setColor(QPalette::ButtonText, QColor::fromRgb(s.text));
    p.setColor(QPalette::Highlight, QColor::fromRgb(colors::accent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor::fromRgb(colors::accent));
    p.setColor(QPalette::ToolTipBase, QColor::fromRgb(colors::dark));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgb(colors::textMuted));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgb(colors::textMuted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgb(colors::textMuted));
    return p;
}

QString AppTheme::styleSheet(Mode mode) {
    const Scheme s = scheme(mode);
    QString css = QStringLiteral(R"(
QWidget { font-family: "Inter"; font-size: 14px; color: %text; }
QMainWindow, QDialog { background: %page; }
QToolTip { background: #0F172A; color: white; border: none; padding: 6px 8px; border-radius: 6px; }

/* Cards: white, flat, radius 12, 1px border */
QFrame[card="true"] { background: %surface; border: 1px solid %border; border-radius: 12px; }
QFrame[card="true"] QLabel { background: transparent; border: none; }

/* Dividers */
QFrame[divider="true"] { background: %border; border: none; max-height: 1px; min-height: 1px; }

/* Text fields: filled, radius 10, 1px border; 2px accent when focused; red on error */
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
  background: %fill; border: 1px solid %border; border-radius: 10px;
  padding: 9px 12px; selection-background-color: #6366F1; selection-color: white;
}
QPlainTextEdit, QTextEdit { padding: 6px 8px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus, QComboBox:focus {
  border: 2px solid #6366F1; padding: 8px 11px;
}
QLineEdit[error="true"], QPlainTextEdit[error="true"], QComboBox[error="true"],
QDateEdit[error="true"], QDoubleSpinBox[error="true"] { border: 1px solid #EF4444; }
QLineEdit[error="true"]:focus, QComboBox[error="true"]:focus { border: 2px solid #EF4444; }
QLineEdit:disabled, QComboBox:disabled { color: #94A3B8; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %surface; border: 1px solid %border;
  selection-background-color: #EEF2FF; selection-color: %text; outline: none; padding: 4px; }
QLabel[fieldError="true"] { color: #EF4444; font-size: 12px; }
QLabel[hint="true"] { color: #64748B; }

/* Raised buttons: accent, white text, flat, radius 10, 15px semi-bold */
QPushButton { background: #6366F1; color: white; border: none; border-radius: 10px;
  padding: 11px 20px; font-size: 15px; font-weight: 600; }
QPushButton:hover { background: #4F46E5; }
QPushButton:pressed { background: #4338CA; }
QPushButton:focus { outline: none; border: 2px solid #A5B4FC; padding: 9px 18px; }
QPushButton:disabled { background: #C7D2FE; color: #EEF2FF; }
QPushButton[flat="true"], QPushButton[variant="text"] { background: transparent; color: #6366F1;
  padding: 8px 12px; }
QPushButton[variant="text"]:hover { background: #EEF2FF; }
QPushButton[variant="outline"] { background: %surface; color: %text; border: 1px solid %border; }
QPushButton[variant="outline"]:hover { background: %fill; }
QPushButton[variant="danger"] { background: #DC2626; }
QPushButton[variant="danger"]:hover { background: #B91C1C; }

/* App bars: white, #0F172A text, flat, title left-aligned */
QFrame[appBar="true"] { background: white; border: none; border-bottom: 1px solid %border; }
QLabel[appBarTitle="true"] { font-size: 18px; font-weight: 600; color: #0F172A; }

QLabel[title="true"] { font-size: 22px; font-weight: 700; }
QLabel[subtitle="true"] { color: #64748B; }
QLabel[icon="true"] { font-family: "Material Icons"; }

QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: #6366F1; }
QProgressBar { background: %border; border: none; border-radius: 4px; height: 8px; }
QProgressBar::chunk { background: #6366F1; border-radius: 4px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #CBD5E1; border-radius: 4px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QTabBar::tab { padding: 8px 16px; color: #64748B; border: none; }
QTabBar::tab:selected { color: #6366F1; border-bottom: 2px solid #6366F1; }
QMenu { background: %surface; border: 1px solid %border; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 6px; }
QMenu::item:selected { background: #EEF2FF; color: %text; }
QMenu::separator { height: 1px; background: %border; margin: 4px 8px; }
)");
    css.replace(QStringLiteral("%page"), QColor::fromRgb(s.page).name());
    css.replace(QStringLiteral("%surface"), QColor::fromRgb(s.surface).name());
    css.replace(QStringLiteral("%border"), QColor::fromRgb(s.border).name());
    css.replace(QStringLiteral("%fill"), QColor::fromRgb(s.fieldFill).name());
    css.replace(QStringLiteral("%text"), QColor::fromRgb(s.text).name());
    return css;
}

void AppTheme::apply(QApplication& app, Mode mode) {
    loadFonts();
    QFont font(textFamily());
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::PreferAntialias);
    app.setFont(font);
    app.setPalette(palette(mode));
    app.setStyleSheet(styleSheet(mode));
}

void AppTheme::setFieldError(QWidget* field, bool error) {
    if (field->property("error").toBool() == error) return;
    field->setProperty("error", error);
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

} // namespace nv
