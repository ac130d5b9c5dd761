// Shots of the shared look: the logo at its three sizes and a theme sample.
#include "shots.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/notice.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A plain QWidget paints a style-sheet background only with WA_StyledBackground set. The surface
// property marks this stage as dark, and the caller lays out on it at the given size.
QWidget* darkStage(int w, int h) {
    auto* stage = new QWidget;
    stage->setObjectName(QStringLiteral("stage"));
    stage->setAttribute(Qt::WA_StyledBackground);
    stage->setProperty("surface", "dark");
    stage->resize(w, h);
    return stage;
}

// Both header logos are stacked above a row of bare icons at four sizes, all on a 560 × 260 dark
// stage with 32/28 px margins.
nv::shots::Registrar logoSizes("logo_sizes", [] {
    auto* stage = darkStage(560, 260);
    auto* col = new QVBoxLayout(stage);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(24);
    col->addWidget(new nv::ContainerHeaderLogo(stage)); // splash and login panel: 44 / 24
    col->addWidget(new nv::AppLogo(38, 20, stage));     // sidebar: 38 / 20
    auto* icons = new QHBoxLayout;
    icons->setSpacing(20);
    // Bottom alignment lines the icons up along their lower edge, and the trailing stretch keeps
    // the row at the left instead of spreading it across the stage.
    for (int size : {32, 44, 64, 96})
        icons->addWidget(new nv::AppLogoIcon(size, nv::colors::color(nv::colors::dark), stage), 0,
                         Qt::AlignBottom);
    icons->addStretch(1);
    col->addLayout(icons);
    return stage;
});

// A form card shows one field in each state (normal, focused, error) and a primary button,
// followed by a success notice and a failure notice, on a 720 × 620 page surface.
nv::shots::Registrar themeSample("theme_sample", [] {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    page->resize(720, 620);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(32, 32, 32, 32);

    auto* card = new QFrame(page);
    card->setProperty("card", true);
    auto* form = new QGridLayout(card);
    form->setContentsMargins(24, 24, 24, 24);
    form->setVerticalSpacing(10);
    auto* title = new QLabel(QStringLiteral("Yeni Gider"), card);
    title->setProperty("title", true);
    form->addWidget(title, 0, 0);
    auto* sub = new QLabel(QStringLiteral("Kart, metin alanları ve birincil düğme"), card);
    sub->setProperty("subtitle", true);
    form->addWidget(sub, 1, 0);

    auto* normal = new QLineEdit(card);
    normal->setPlaceholderText(QStringLiteral("Başlık"));
    auto* focused = new QLineEdit(QStringLiteral("Steam yayın ücreti"), card);
    auto* failing = new QLineEdit(QStringLiteral("abc"), card);
    // The error state is two parts: the theme helper marks the field itself, and a separate label
    // flagged fieldError sits beneath it.
    nv::AppTheme::setFieldError(failing, true);
    auto* error = new QLabel(QStringLiteral("Geçerli bir tutar girin"), card);
    error->setProperty("fieldError", true);
    form->addWidget(new QLabel(QStringLiteral("Normal"), card), 2, 0);
    form->addWidget(normal, 3, 0);
    form->addWidget(new QLabel(QStringLiteral("Odakta"), card), 4, 0);
    form->addWidget(focused, 5, 0);
    form->addWidget(new QLabel(QStringLiteral("Hatalı"), card), 6, 0);
    form->addWidget(failing, 7, 0);
    form->addWidget(error, 8, 0);
    auto* button = new QPushButton(QStringLiteral("Kaydet"), card);
    // With no focus policy the button cannot take focus, so it cannot draw a focus state of its
    // own or take focus away from the field meant to show it.
    button->setFocusPolicy(Qt::NoFocus);
    form->addWidget(button, 9, 0, Qt::AlignLeft);
    outer->addWidget(card);
    outer->addSpacing(16);
    outer->addWidget(
        nv::makeNotice(QStringLiteral("Gider başarıyla eklendi"), nv::NoticeKind::Success, page));
    outer->addSpacing(8);
    outer->addWidget(
        nv::makeNotice(QStringLiteral("Gider eklenemedi: bağlantı hatası"), nv::NoticeKind::Failure, page));
    outer->addStretch(1);
    // Queued, so it runs during the runner's settle, after the page has been shown and made the
    // active window.
    QMetaObject::invokeMethod(
        focused, [focused] { focused->setFocus(); }, Qt::QueuedConnection);
    return page;
});

} // namespace
