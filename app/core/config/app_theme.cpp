/*
 * Builds the application's look from one colour scheme per mode, a set of named colour tokens and
 * a style-sheet template. The fonts bundled as resources are registered once and cached. palette()
 * and tokens() both read the seven mode-dependent colours from scheme(), so the widget palette and
 * the style sheet agree on page, surface and text colours. styleSheet() expands every "@name" in
 * kSheet into a concrete colour, and apply() installs the font, palette and expanded sheet on the
 * QApplication. Widgets pick a look by setting dynamic properties through setRole() and
 * setFieldError(), which repolish them so that property selectors in the sheet such as
 * [error="true"] are evaluated again.
 */
#include "app_theme.h"

#include "app_colors.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

namespace nv {

namespace {

// The seven colours that change between light and dark mode; every other token is the same in both
// modes.
struct Scheme {
    // scheme() fills these positionally with brace initialisation, so reordering the fields here
    // would swap colours in both the palette and the sheet without any compile error.
    QRgb page, surface, surfaceAlt, text, textSecondary, border, fieldFill;
};

// Any mode other than Dark falls through to the light scheme.
Scheme scheme(AppTheme::Mode mode) {
    // In dark mode the page is the dark base and surfaces step up through slate 800 and 700.
    // "fill" and "surface" both become slate 800, and "border" and "surfaceAlt" both become slate
    // 700, so fields and borders read against the page rather than against cards.
    if (mode == AppTheme::Mode::Dark)
        return {colors::dark,      colors::slate::s800, colors::slate::s700, colors::slate::s50,
                colors::textMuted, colors::slate::s700, colors::slate::s800};
    // In light mode surfaceAlt reuses the field fill, so disabled fields (which use @surfaceAlt)
    // look like a filled field.
    return {colors::page,          colors::surface, colors::fieldFill, colors::text,
            colors::textSecondary, colors::border,  colors::fieldFill};
}

// The names the style sheet uses for colours ("@accent").
QHash<QString, QRgb> tokens(AppTheme::Mode mode) {
    // Only these seven scheme values differ by mode; the entries below that name colours::
    // constants directly give the same colour in light and dark.
    const Scheme s = scheme(mode);
    using namespace colors;
    // Each key is the text after "@" in kSheet. styleSheet() asserts that every "@name" it meets
    // has an entry here, so a new token in the sheet needs a matching line in this table. Keys may
    // contain only letters, because the token regular expression stops at the first non-letter.
    // The hash is rebuilt on every call.
    return {
        {"page", s.page},
        {"surface", s.surface},
        {"surfaceAlt", s.surfaceAlt},
        {"text", s.text},
        {"textSecondary", s.textSecondary},
        {"border", s.border},
        {"fill", s.fieldFill},
        {"white", white},
        {"accent", accent},
        {"accentHover", accentHover},
        {"accentPressed", accentPressed},
        {"accentSoft", accentSoft},
        {"accentLine", accentLine},
        {"accentTint", indigo::s100},
        {"accentDeep", indigo::s800},
        {"accentText", indigo::s700},
        {"focusRing", focusRing},
        {"focusOnDark", indigo::s400},
        {"primary", primary},
        {"dark", dark},
        {"darkAlt", darkAlt},
        {"darkBorder", darkBorder},
        {"darkRaised", darkRaised},
        {"darkDivider", darkDivider},
        {"darkHover", darkHover},
        {"textStrong", textStrong},
        {"textBody", textBody},
        {"textMuted", textMuted},
        {"textOnDark", slate::s200},
        {"borderStrong", borderStrong},
        {"success", success},
        {"successAlt", successAlt},
        {"successSoft", successSoft},
        {"successTint", emerald::s100},
        {"successLine", emerald::s200},
        {"successFocus", emerald::s300},
        {"successText", emerald::s700},
        {"successPressed", emerald::s800},
        {"danger", danger},
        {"dangerSoft", dangerSoft},
        {"dangerTint", red::s100},
        {"dangerLine", red::s200},
        {"dangerText", dangerText},
        {"error", error},
        {"warning", warning},
        {"warningSoft", warningSoft},
        {"warningLine", amber::s200},
        {"warningText", amber::s700},
        {"caution", caution},
        {"neutral", neutral},
        {"violetSoft", violet::s50},
    };
}

// Layout and type; colours only as @tokens.
const char* kSheet = R"(
QWidget { font-family: "Inter"; font-size: 14px; color: @text; }
QMainWindow, QDialog { background: @page; }
QDialog[dialog="true"] { background: @surface; }
QScrollArea#formDialogBody, QScrollArea#formDialogBody > QWidget > QWidget { background: @surface; }
QToolTip { background: @dark; color: @white; border: none; padding: 6px 8px; border-radius: 6px; }

/* ---- Text -------------------------------------------------------------------- */
QLabel { background: transparent; }
QLabel[textStyle="display"] { font-size: 28px; font-weight: 700; letter-spacing: -0.3px; }
QLabel[textStyle="title"] { font-size: 20px; font-weight: 700; }
QLabel[textStyle="heading"] { font-size: 16px; font-weight: 700; }
QLabel[textStyle="subheading"] { font-size: 15px; font-weight: 600; }
QLabel[textStyle="label"] { font-weight: 600; color: @textStrong; }
QLabel[textStyle="body"] { font-size: 14px; }
QLabel[textStyle="caption"] { font-size: 12px; color: @textSecondary; }
QLabel[textStyle="overline"] { font-size: 11px; font-weight: 700; letter-spacing: 0.8px; color: @textSecondary; }
QLabel[textStyle="lead"] { font-size: 15px; }
QLabel[textStyle="strong"] { font-weight: 700; }
QLabel[textStyle="figure"] { font-size: 24px; font-weight: 700; letter-spacing: -0.3px; }
QLabel[tone="secondary"] { color: @textSecondary; }
QLabel[tone="muted"] { color: @textMuted; }
QLabel[tone="body"] { color: @textBody; }
QLabel[tone="accent"] { color: @accent; }
QLabel[tone="success"] { color: @success; }
QLabel[tone="danger"] { color: @danger; }
QLabel[tone="warning"] { color: @warning; }
QLabel[tone="inverse"] { color: @white; }
QLabel[tone="inverseMuted"] { color: @textMuted; }
QLabel[tone="inverseSoft"] { color: @textOnDark; }
QLabel[fieldError="true"] { color: @error; font-size: 12px; }
QLabel[hint="true"] { color: @textSecondary; font-size: 12px; }
QLabel[title="true"] { font-size: 22px; font-weight: 700; }
QLabel[subtitle="true"] { color: @textSecondary; }
QLabel[icon="true"] { font-family: "Material Icons"; font-size: 20px; }
QLabel[badge] { border-radius: 8px; padding: 3px 10px; font-size: 12px; font-weight: 600; }
QLabel[badge="accent"] { background: @accentSoft; color: @accentHover; }
QLabel[badge="success"] { background: @successTint; color: @success; }
QLabel[badge="danger"] { background: @dangerTint; color: @danger; }
QLabel[badge="warning"] { background: @warningSoft; color: @warning; }
QLabel[badge="neutral"] { background: @fill; color: @textSecondary; }

/* ---- Surfaces ------------------------------------------------------------------ */
QWidget[surface="page"] { background: @page; }
QWidget[surface="dark"] { background: @dark; }
QFrame[card="true"] { background: @surface; border: 1px solid @border; border-radius: 12px; }
QFrame[card="true"] QLabel { border: none; }
QFrame[card="true"][clickable="true"]:hover { border-color: @accentLine; }
QFrame[optionTile="true"] { background: @page; border: 1px solid @border; border-radius: 10px; }
QFrame[optionTile="true"] QLabel { border: none; }
QFrame[divider="true"] { background: @border; border: none; max-height: 1px; min-height: 1px; }
QFrame[callout] { border-radius: 12px; border: 1px solid @border; background: @surface; }
QFrame[callout="info"] { background: @accentSoft; border-color: @accentLine; }
QFrame[callout="info"] QLabel { color: @accentText; }
QFrame[callout="info"] QLabel[textStyle="subheading"], QFrame[callout="info"] QLabel[textStyle="strong"] {
  color: @accentDeep; }
QFrame[callout="danger"] { background: @dangerSoft; border-color: @dangerLine; }
QFrame[callout="danger"] QLabel { color: @dangerText; }
QFrame[callout="success"] { background: @successSoft; border-color: @successLine; }
QFrame[callout="success"] QLabel { color: @successText; }
QFrame[callout="warning"] { background: @warningSoft; border-color: @warningLine; }
QFrame[callout="warning"] QLabel { color: @warningText; }
QFrame[callout="neutral"] { background: @page; border-color: @border; }
QFrame[callout="neutral"] QLabel { color: @textBody; }
QFrame[iconBadge] { border-radius: 10px; background: @accentSoft; }
QFrame[iconBadge="danger"] { background: @dangerSoft; }
QFrame[iconBadge="success"] { background: @successSoft; }
QFrame[iconBadge="warning"] { background: @warningSoft; }
QFrame[iconBadge="onDark"] { background: @accent/16; }
QFrame[appBar="true"] { background: @surface; border: none; border-bottom: 1px solid @border; }
QLabel[appBarTitle="true"] { font-size: 18px; font-weight: 600; color: @text; }

/* ---- Text fields: filled, radius 10; 2px accent when focused; red on error ------- */
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
  background: @fill; border: 1px solid @border; border-radius: 10px;
  padding: 9px 12px; selection-background-color: @accent; selection-color: @white;
}
QPlainTextEdit, QTextEdit { padding: 6px 8px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus, QComboBox:focus {
  border: 2px solid @accent; padding: 8px 11px;
}
QPlainTextEdit:focus, QTextEdit:focus { padding: 5px 7px; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QComboBox[error="true"],
QDateEdit[error="true"], QDoubleSpinBox[error="true"], QPushButton[error="true"] { border: 1px solid @error; }
QLineEdit[error="true"]:focus, QComboBox[error="true"]:focus, QPushButton[error="true"]:focus {
  border: 2px solid @error; }
QLineEdit:disabled, QComboBox:disabled, QPlainTextEdit:disabled { color: @textMuted; background: @surfaceAlt; }
QLineEdit[readOnlyShade="true"] { background: @border; color: @textBody; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @border;
  selection-background-color: @accentSoft; selection-color: @text; outline: none; padding: 4px; }

/* The date field is a button that looks like a text field. */
QPushButton[dateField="true"] { background: @fill; color: @text; border: 1px solid @border; border-radius: 10px;
  padding: 9px 12px; font-size: 14px; font-weight: 400; text-align: left; }
QPushButton[dateField="true"]:hover { border-color: @borderStrong; }
QPushButton[dateField="true"]:focus { border: 2px solid @accent; padding: 8px 11px; }
QPushButton[dateField="true"][empty="true"] { color: @textSecondary; }
QPushButton[dateField="true"]:disabled { color: @textMuted; }
QPushButton[dateField="true"][error="true"] { border: 1px solid @error; }

/* ---- Buttons: accent, white text, flat, radius 10, 15px semi-bold ---------------- */
QPushButton { background: @accent; color: @white; border: none; border-radius: 10px;
  padding: 11px 20px; font-size: 15px; font-weight: 600; }
QPushButton:hover { background: @accentHover; }
QPushButton:pressed { background: @accentPressed; }
QPushButton:focus { outline: none; border: 2px solid @focusRing; padding: 9px 18px; }
QPushButton:disabled { background: @accentLine; color: @accentSoft; }
/* A busy button keeps its colours while its spinner turns. */
QPushButton[busy="true"]:disabled { background: @accent; color: @white; }
QPushButton[variant="danger"][busy="true"]:disabled { background: @danger; }
QPushButton[variant="success"][busy="true"]:disabled { background: @success; }
QPushButton[variant="outline"][busy="true"]:disabled { background: @surface; color: @text; }
QPushButton[variant="text"][busy="true"]:disabled { background: transparent; }
QPushButton[buttonSize="small"] { padding: 8px 14px; font-size: 14px; }
QPushButton[buttonSize="small"]:focus { padding: 6px 12px; }
QPushButton[flat="true"], QPushButton[variant="text"] { background: transparent; color: @accent;
  padding: 8px 12px; }
QPushButton[variant="text"]:hover { background: @accentSoft; }
QPushButton[variant="text"]:focus { padding: 6px 10px; }
QPushButton[variant="text"]:disabled { background: transparent; color: @textMuted; }
QPushButton[variant="link"] { background: transparent; color: @accent; padding: 0px 4px; font-size: 13px;
  border-radius: 6px; }
QPushButton[variant="link"]:hover { background: @accentSoft; }
QPushButton[variant="link"]:focus { padding: 0px 2px; }
QPushButton[variant="outline"] { background: @surface; color: @text; border: 1px solid @border; }
QPushButton[variant="outline"]:hover { background: @fill; border-color: @borderStrong; }
QPushButton[variant="outline"]:focus { border: 2px solid @focusRing; }
QPushButton[variant="outline"]:disabled { background: @surface; color: @textMuted; }
QPushButton[variant="danger"] { background: @danger; }
QPushButton[variant="danger"]:hover { background: @dangerText; }
QPushButton[variant="danger"]:disabled { background: @dangerLine; color: @dangerSoft; }
QPushButton[variant="success"] { background: @success; }
QPushButton[variant="success"]:hover { background: @successText; }
QPushButton[variant="success"]:pressed { background: @successPressed; }
QPushButton[variant="success"]:focus { border: 2px solid @successFocus; }
QPushButton[variant="success"]:disabled { background: @successLine; color: @successSoft; }
QPushButton[variant="ghost"] { background: transparent; color: @textSecondary; padding: 4px;
  border-radius: 8px; font-family: "Material Icons"; font-size: 20px; font-weight: 400; }
QPushButton[variant="ghost"]:hover { background: @fill; color: @text; }
QPushButton[variant="ghost"]:focus { border: 2px solid @focusRing; padding: 2px; }
QPushButton[variant="ghost"][tone="danger"] { color: @dangerText; }
QPushButton[variant="ghost"][tone="danger"]:hover { background: @dangerTint; }
QPushButton[variant="chip"] { background: @surface; color: @textBody; border: 1px solid @border;
  border-radius: 14px; padding: 6px 14px; font-size: 13px; font-weight: 500; }
QPushButton[variant="chip"]:hover { border-color: @borderStrong; background: @page; }
QPushButton[variant="chip"]:checked { background: @accent; color: @white; border-color: @accent;
  font-weight: 700; }
QPushButton[variant="chip"]:focus { border: 2px solid @focusRing; padding: 5px 13px; }
QPushButton[variant="chip"][tone="success"]:checked { background: @success; border-color: @success; }
QPushButton[variant="caution"] { background: @caution; }
QPushButton[variant="caution"]:hover { background: @warning; }
QPushButton[variant="caution"]:disabled { background: @warningLine; color: @warningSoft; }
QPushButton[variant="caution"][busy="true"]:disabled { background: @caution; }
QPushButton[variant="ghost"]:checked { background: @accentSoft; color: @accent; border: 1px solid @accentLine; }
QPushButton[variant="iconChoice"] { background: transparent; color: @textBody; border: 1px solid transparent;
  border-radius: 8px; padding: 0px; font-family: "Material Icons"; font-size: 22px; font-weight: 400; }
QPushButton[variant="iconChoice"]:hover { background: @fill; }
QPushButton[variant="iconChoice"]:checked { background: @accentSoft; color: @accent; border: 2px solid @accent; }
QPushButton[variant="iconChoice"]:focus { border: 2px solid @focusRing; }
QPushButton[variant="tile"] { background: @surface; color: @textBody; border: 1px solid @border; border-radius: 12px;
  padding: 12px 14px; text-align: left; font-weight: 600; }
QPushButton[variant="tile"]:hover { border-color: @borderStrong; }
QPushButton[variant="tile"]:checked { background: @accentSoft; color: @accentText; border: 2px solid @accent;
  padding: 11px 13px; }

/* ---- Lists and tables ------------------------------------------------------------- */
QTableView, QListView, QTreeView { background: @surface; border: none; outline: none;
  selection-background-color: @accentSoft; selection-color: @text; alternate-background-color: @page; }
QTableView::item, QTreeView::item { padding: 0px 12px; border-bottom: 1px solid @fill; }
QTableView::item:hover, QTreeView::item:hover { background: @page; }
QTableView::item:selected, QTreeView::item:selected { background: @accentSoft; color: @text; }
QHeaderView { background: @surface; border: none; }
QHeaderView::section { background: @surface; color: @textSecondary; border: none;
  border-bottom: 1px solid @border; padding: 10px 12px; font-size: 12px; font-weight: 600; }
QHeaderView::section:hover { color: @text; }
QTableCornerButton::section { background: @surface; border: none; }

/* ---- Misc ------------------------------------------------------------------------ */
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: @accent; }
QProgressBar { background: @border; border: none; border-radius: 4px; height: 8px; }
QProgressBar::chunk { background: @accent; border-radius: 4px; }
QProgressBar[tone="danger"]::chunk { background: @danger; }
QProgressBar[thin="true"] { max-height: 3px; min-height: 3px; border-radius: 1px; }
QProgressBar[thin="true"]::chunk { border-radius: 1px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @borderStrong; border-radius: 4px; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @borderStrong; border-radius: 4px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QTabBar::tab { padding: 8px 16px; color: @textSecondary; border: none; }
QTabBar::tab:selected { color: @accent; border-bottom: 2px solid @accent; }
QMenu { background: @surface; border: 1px solid @border; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 6px; }
QMenu::item:selected { background: @accentSoft; color: @text; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surface; }
QCalendarWidget QToolButton { color: @text; background: transparent; border: none; border-radius: 6px;
  padding: 6px 10px; font-weight: 600; }
QCalendarWidget QToolButton:hover { background: @fill; }
QCalendarWidget QAbstractItemView { background: @surface; selection-background-color: @accent;
  selection-color: @white; outline: none; }
QCalendarWidget QAbstractItemView:disabled { color: @textMuted; }
QCalendarWidget[accent="success"] QAbstractItemView { selection-background-color: @success; }
QCalendarWidget QSpinBox { padding: 2px 6px; }

/* ---- Logo ------------------------------------------------------------------------ */
QLabel#wordMark { font-weight: 700; letter-spacing: -0.5px; }
QLabel#wordMark[wordMarkSize="20"] { font-size: 20px; }
QLabel#wordMark[wordMarkSize="24"] { font-size: 24px; }

/* ---- Segmented control (two or three tabs in a pill) ------------------------------- */
QFrame[segmented="true"] { background: @border; border-radius: 12px; }
QFrame[segmented="true"] QPushButton { background: transparent; color: @textSecondary; border: none; border-radius: 9px;
  padding: 9px 12px; font-size: 14px; font-weight: 600; }
QFrame[segmented="true"] QPushButton:hover { color: @text; }
QFrame[segmented="true"] QPushButton:checked { background: @surface; color: @text; }
QFrame[segmented="true"] QPushButton:focus { border: 2px solid @focusRing; padding: 7px 10px; }

/* ---- Start-up: splash and the initialisation error, on the dark surface ------------- */
QWidget#splash, QWidget#initError { background: @dark; }
QLabel#splashText, QLabel#initErrorText { color: @textMuted; }
QLabel#initErrorTitle { color: @white; font-size: 22px; font-weight: 700; }
QProgressBar#splashProgress { background: @darkBorder; border: none; border-radius: 2px; }
QProgressBar#splashProgress::chunk { background: @accent; border-radius: 2px; }

/* ---- Login ------------------------------------------------------------------------ */
QFrame#brandPanel { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @dark, stop:1 @darkAlt); }
QLabel#brandHeadline { color: @white; font-size: 30px; font-weight: 700; }
QLabel#brandText { color: @textMuted; font-size: 16px; }
QLabel#brandFeature { color: @textOnDark; font-size: 15px; }
QLabel#brandFooter { color: @textSecondary; font-size: 12px; }
QScrollArea#formPanel, QScrollArea#formPanel > QWidget > QWidget { background: @page; }

/* ---- Shell --------------------------------------------------------------------------- */
QWidget#responsiveScaffold, QWidget#emptyDestination { background: @page; }
QFrame#desktopSidebar { background: @darkAlt; border: none; }
QFrame#sidebarDivider { background: @darkDivider; border: none; }
QFrame#desktopHeader { background: @surface; border: none; border-bottom: 1px solid @border; }
QLabel#headerTitle { font-size: 22px; font-weight: 700; color: @text; letter-spacing: -0.3px; }
QFrame#bottomNavigation { background: @surface; border: none; border-top: 1px solid @border; }
QFrame#emptyBadge { background: @accentSoft; border: 1px solid @accentTint; border-radius: 24px; }
QPushButton#userChip { background: transparent; border: 1px solid transparent; border-radius: 12px; padding: 0; }
QPushButton#userChip:hover { background: @fill; border-color: @border; }
QPushButton#userChip[keyboardFocus="true"]:focus { border: 2px solid @focusRing; }
QLabel#userChipAvatar { background: @accent; color: @white; border-radius: 19px; font-weight: 700; font-size: 14px; }
QLabel#userChipName { font-weight: 600; font-size: 14px; }
QLabel#userChipEmail { color: @textSecondary; font-size: 12px; }

/* The studio switcher and its menu sit on the dark sidebar. */
QPushButton#studioSwitcher { background: @darkBorder; border: 1px solid @darkRaised; border-radius: 12px; padding: 0; }
QPushButton#studioSwitcher:hover { background: @darkHover; border-color: @textBody; }
QPushButton#studioSwitcher[keyboardFocus="true"]:focus { border: 1px solid @focusOnDark; }
QFrame#studioSwitcherSquare { background: @accent; border-radius: 9px; }
QLabel#studioSwitcherName { color: @white; font-size: 14px; font-weight: 600; }
QLabel#studioSwitcherRole { font-size: 11px; font-weight: 700; letter-spacing: 0.6px; }
QFrame#studioMenuPanel { background: @darkBorder; border: 1px solid @darkRaised; border-radius: 12px; }
QLabel#studioMenuHeading { color: @textSecondary; font-size: 11px; font-weight: 700; letter-spacing: 1px;
  padding: 2px 10px 6px 10px; }

/* The invitations addressed to the user, above every destination. */
QFrame#invitationCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @accentSoft, stop:1 @violetSoft);
  border: 1px solid @accentLine; border-radius: 14px; }
QFrame#invitationIcon { background: @surface; border: 1px solid @accentTint; border-radius: 22px; }
QLabel#invitationStudio { font-size: 15px; font-weight: 700; }
QLabel#invitationText { color: @textBody; font-size: 13px; }

/* ---- Studio management ------------------------------------------------------------- */
QLabel#studioAvatar { background: @accent; color: @white; border-radius: 14px; font-size: 24px; font-weight: 700; }
QFrame#studioCard[current="true"] { border: 2px solid @accent; }
QFrame[card="true"][danger="true"] { border-color: @dangerLine; }
QDialog[dialog="true"][danger="true"] { border: 2px solid @dangerLine; }
QTabBar#studioTabs::tab { padding: 10px 6px; font-size: 13px; font-weight: 600; }
QTabBar#studioTabs::tab:hover { color: @text; }
QPushButton[variant="warning"] { background: @warning; }
QPushButton[variant="warning"]:hover { background: @warningText; }
QPushButton[variant="warning"][busy="true"]:disabled { background: @warning; }
QPushButton[variant="outline"][tone="danger"] { color: @danger; border-color: @dangerLine; }
QPushButton[variant="outline"][tone="danger"]:hover { background: @dangerSoft; }
QFrame#permissionPanel { background: @page; }
QCheckBox#permissionTile:disabled { color: @textMuted; }

/* ---- Dashboard ---------------------------------------------------------------------- */
QFrame[segmented="true"] QPushButton[activeTone="success"]:checked { color: @success; }
QFrame[segmented="true"] QPushButton[activeTone="accent"]:checked { color: @accent; }
QFrame[segmented="true"][segmentSize="small"] QPushButton { padding: 6px 10px; font-size: 13px; }
QFrame[segmented="true"][segmentSize="small"] QPushButton:focus { padding: 4px 8px; }
QFrame#kpiCard { min-width: 200px; }
QFrame[listRow="true"] { background: @page; border: 1px solid @fill; border-radius: 10px; }
QFrame[listRow="true"] QLabel { border: none; }

/* ---- Notices ------------------------------------------------------------------------ */
QWidget#notice { border-radius: 8px; background: @success; }
QWidget#notice[noticeKind="failure"] { background: @danger; }
QWidget#notice[noticeKind="neutral"] { background: @neutral; }
QWidget#notice[noticeKind="warning"] { background: @warning; }
QWidget#notice QLabel { color: @white; }
)";

} // namespace

// Qt resource paths (":/"), so the font files must be compiled into the binary's resources. There
// are four weights of the text face plus the icon font, and loadFonts() registers them in this
// order.
QStringList AppTheme::fontResources() {
    // Any path missing from the resources makes addApplicationFont fail for that file; loadFonts()
    // logs the failure and goes on with the rest.
    return {QStringLiteral(":/fonts/Inter-Regular.otf"), QStringLiteral(":/fonts/Inter-Medium.otf"),
            QStringLiteral(":/fonts/Inter-SemiBold.otf"), QStringLiteral(":/fonts/Inter-Bold.otf"),
            QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")};
}

// Returns the distinct family names that Qt actually registered from the bundled files, in
// first-seen order. apply() calls it for the side effect and ignores the list.
QStringList AppTheme::loadFonts() {
    // Always from the resources: a machine without the font packages (Windows, a
    // fresh install) must draw the same text and icons.
    static const QStringList families = [] {
        // The lambda runs once, when the function-local static is first initialised; C++ makes
        // that initialisation thread-safe, and later calls return the same list.
        QStringList out;
        // A file that fails adds nothing, so the list can be shorter than fontResources(), or
        // empty if every file failed.
        for (const QString& file : fontResources()) {
            // addApplicationFont returns a negative id when the file cannot be read or is not a
            // font Qt accepts.
            const int id = QFontDatabase::addApplicationFont(file);
            if (id < 0) {
                // noquote keeps the path readable in the log instead of wrapping the whole string
                // in escaped quotes.
                qWarning().noquote() << "[WARN] [AppTheme] font not loaded: " + file;
                // Skips this file only; the other fonts are still registered.
                continue;
            }
            // One file can report several families, and several files can report the same family.
            // The contains() check keeps each name once, which makes this an O(n²) scan, harmless
            // for five files.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!out.contains(family)) out << family;
        }
        // This list becomes the cached value; a failure here is not retried on later calls.
        return out;
    }();
    // Returns the cached copy, so later calls never touch QFontDatabase again.
    return families;
}

// Must match the font-family "Inter" written literally in kSheet; changing one without the other
// gives the app font and styled widgets different faces.
QString AppTheme::textFamily() { return QStringLiteral("Inter"); }
// Must match the "Material Icons" family used by the icon label and ghost, iconChoice button rules
// in kSheet.
QString AppTheme::iconFamily() { return QStringLiteral("Material Icons"); }

// Covers widgets and drawing that the style sheet does not reach. The same Scheme as tokens()
// keeps palette colours equal to the sheet's @page, @surface and @text for the given mode.
QPalette AppTheme::palette(Mode mode) {
    // Same Mode-to-Scheme mapping as the sheet, so both follow the same light/dark choice.
    const Scheme s = scheme(mode);
    // Converts the packed QRgb values from Scheme and colors:: into QColor for setColor.
    const auto c = [](QRgb rgb) { return QColor::fromRgb(rgb); };
    // A default-constructed palette supplies every role not set below.
    QPalette p;
    // Window is the page background, matching the sheet's QMainWindow and QDialog background:
    // @page.
    p.setColor(QPalette::Window, c(s.page));
    p.setColor(QPalette::WindowText, c(s.text));
    // Base is the background of text-entry and item views, set to the card surface as the sheet
    // does for lists and tables.
    p.setColor(QPalette::Base, c(s.surface));
    // Alternate rows use surfaceAlt here, while the sheet's alternate-background-color for views
    // uses @page. Where the sheet applies, its value wins.
    p.setColor(QPalette::AlternateBase, c(s.surfaceAlt));
    // Text is used for text inside Base-coloured widgets, the same colour as WindowText.
    p.setColor(QPalette::Text, c(s.text));
    // Placeholder, highlight, link and tooltip colours come straight from colors::, so they stay
    // the same in dark mode. The placeholder uses the light textSecondary, not the scheme's value.
    p.setColor(QPalette::PlaceholderText, c(colors::textSecondary));
    p.setColor(QPalette::Button, c(s.surface));
    p.setColor(QPalette::ButtonText, c(s.text));
    // Selection colours match the sheet's selection-background-color @accent and selection-color
    // @white.
    p.setColor(QPalette::Highlight, c(colors::accent));
    p.setColor(QPalette::HighlightedText, c(colors::white));
    p.setColor(QPalette::Link, c(colors::accent));
    // Tooltip colours repeat the QToolTip rule in kSheet, which uses @dark and @white.
    p.setColor(QPalette::ToolTipBase, c(colors::dark));
    p.setColor(QPalette::ToolTipText, c(colors::white));
    // These three disabled overrides must come after the all-group setColor calls above. setColor
    // without a group writes every group, so moving them earlier would overwrite the muted
    // disabled colours.
    p.setColor(QPalette::Disabled, QPalette::Text, c(colors::textMuted));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(colors::textMuted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(colors::textMuted));
    return p;
}

// Expands kSheet into plain Qt style-sheet syntax for one mode. The text is copied chunk by chunk,
// and each "@name" or "@name/NN" token is replaced by its colour from tokens().
QString AppTheme::styleSheet(Mode mode) {
    // Built once per call, so the light and dark sheets differ only in the seven Scheme-backed
    // tokens.
    const QHash<QString, QRgb> named = tokens(mode);
    // kSheet is a raw string literal, so the CSS-like text is taken verbatim, including quotes and
    // backslash-free selectors.
    const QString sheet = QString::fromUtf8(kSheet);
    // "@name" is the colour; "@name/16" the colour at 16 % opacity.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)(?:/(\\d+))?"));
    // The expanded sheet is assembled here, separate from sheet, so that match offsets into sheet
    // stay valid while text is appended.
    QString out;
    // Sized to the template only as an estimate; a replacement such as "#rrggbb" can be shorter or
    // longer than the token it replaces.
    out.reserve(sheet.size());
    // Offset in sheet just past the previous match, where the next run of literal text starts.
    qsizetype at = 0;
    // Matches come in left-to-right order without overlap, which the at/capturedStart arithmetic
    // below relies on.
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        // Copies the literal text between the previous token and this one unchanged. For the first
        // match, at is 0, so everything before it is copied.
        out += QStringView(sheet).mid(at, m.capturedStart() - at);
        // Looks up only the name, so "@accent" and "@accent/16" resolve to the same colour.
        const auto found = named.constFind(m.captured(1));
        // In debug builds an unknown name stops the program with that name as the message. Where
        // Q_ASSERT_X is compiled out (QT_NO_DEBUG), the branch below runs instead.
        Q_ASSERT_X(found != named.constEnd(), "AppTheme::styleSheet", qPrintable(m.captured(1)));
        // An unknown token is copied through as written, so the sheet text keeps the literal
        // "@name".
        if (found == named.constEnd()) {
            out += m.captured(0);
        } else if (m.captured(2).isEmpty()) {
            out += QColor::fromRgb(*found).name();
        } else {
            // With an opacity, the colour is written in rgba form with the alpha as a fraction. If
            // accent were (10, 20, 30), then "@accent/16" becomes "rgba(10, 20, 30, 0.16)", since
            // 16 / 100.0 is 0.16.
            const QColor c = QColor::fromRgb(*found);
            out += QStringLiteral("rgba(%1, %2, %3, %4)")
                       .arg(c.red())
                       .arg(c.green())
                       .arg(c.blue())
                       .arg(m.captured(2).toInt() / 100.0);
        }
        // The next literal chunk starts right after this token, including its "/NN" suffix when
        // present, so the suffix is not copied again.
        at = m.capturedEnd();
    }
    // Appends the text after the last token; with no tokens at all, at is still 0 and the whole
    // template is returned unchanged.
    out += QStringView(sheet).mid(at);
    return out;
}

// Installs the complete theme on the application in one step: fonts, default font, palette, then
// the style sheet.
void AppTheme::apply(QApplication& app, Mode mode) {
    // Registers the bundled fonts before the QFont below is built, so the "Inter" family resolves
    // to the bundled face rather than to a fallback.
    loadFonts();
    QFont font(textFamily());
    // 14 px matches the sheet's base QWidget font-size, so widgets the sheet does not reach get
    // the same size as styled ones.
    font.setPixelSize(14);
    // Asks for antialiased glyphs when the platform can give them; this is a preference, not a
    // guarantee.
    font.setStyleStrategy(QFont::PreferAntialias);
    app.setFont(font);
    // The palette goes in before the sheet. Where a sheet rule sets a property, the sheet's value
    // is used; the palette covers everything the rules leave alone.
    app.setPalette(palette(mode));
    // Replacing the application style sheet restyles every existing widget, so calling apply()
    // again with the other mode switches the whole app's colours.
    app.setStyleSheet(styleSheet(mode));
}

// Qt evaluates property selectors such as [variant="danger"] when a widget is polished. After a
// dynamic property changes, unpolish then polish makes the style match the rules again, and
// update() schedules the repaint. widget must not be null, since it is dereferenced straight away.
void AppTheme::repolish(QWidget* widget) {
    // Unpolishing first drops the style state computed from the old property values, so that
    // polish does not keep stale rules.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Sets a dynamic property that the style sheet selects on, such as "busy", "variant" or "tone",
// and restyles the widget only when the value really changes.
void AppTheme::setRole(QWidget* widget, const char* name, const QVariant& value) {
    // Returns early when the value is already set, avoiding a repolish on every call. An unset
    // property is an invalid QVariant, which is never equal to a valid value, so the first call
    // always applies.
    if (widget->property(name) == value) return;
    // A bool true is matched by selectors written as [name="true"] in kSheet.
    widget->setProperty(name, value);
    // Restyling must come after setProperty so that polish sees the new value.
    repolish(widget);
}

// Drives the [error="true"] rules in kSheet: QLineEdit, QPlainTextEdit, QComboBox, QDateEdit,
// QDoubleSpinBox, QPushButton and the date-field button get a border in @error. Other widget types
// receive the property but match none of those rules.
void AppTheme::setFieldError(QWidget* field, bool error) { setRole(field, "error", error); }

} // namespace nv
