/*
 * Drives the backend start-up as a stacked widget with three pages: the splash while the config's
 * initialize runs, an error view with a Retry button when it throws, and the gate from the factory
 * when it succeeds. The constructor starts the first attempt. Each attempt takes a new generation
 * number, so only the latest attempt may change the page. showPhase stores the phase, emits
 * phaseChanged and swaps the page; the error view is rebuilt for each failure, while the gate is
 * built once and reused.
 */
#include "app_initializer.h"

#include "core/config/app_colors.h"
#include "core/network/supabase_config.h"
#include "core/widgets/material_icon.h"
#include "nortavale_app.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

// Builds a page parented to `parent`; showPhase finds the Retry button by its object name
// "retryButton", so renaming it breaks the retry connection.
QWidget* makeInitErrorView(const QString& error, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("initError"));
    view->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(32, 32, 32, 32);
    // Equal stretches above and below centre the column vertically.
    col->addStretch(1);
    auto* icon = new IconLabel(QStringLiteral("error_outline"), colors::color(colors::error), 56, view);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* title = new QLabel(QStringLiteral("Initialization Error"), view);
    title->setObjectName(QStringLiteral("initErrorTitle"));
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto* text = new QLabel(error, view);
    text->setObjectName(QStringLiteral("initErrorText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(520);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    auto* retry = new QPushButton(QStringLiteral("Retry"), view);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setDefault(true);
    retry->setCursor(Qt::PointingHandCursor);
    col->addWidget(retry, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

AppInitializer::AppInitializer(SupabaseConfig& config, GateFactory makeGate, QWidget* parent)
    : QStackedWidget(parent), config_(config), makeGate_(std::move(makeGate)) {
    splash_ = makeSplashView(this);
    addWidget(splash_);
    retry();
}

void AppInitializer::retry() { attempt(); }

QCoro::Task<> AppInitializer::attempt() {
    // If retry runs while attempt 1 is pending, generation_ becomes 2. When attempt 1 resumes it
    // sees 1 != 2 and returns without touching the pages. The QPointer likewise stops an attempt
    // that outlives the widget.
    const int generation = ++generation_;
    QPointer<AppInitializer> self(this);
    showPhase(Phase::Running);
    // Stays a null QString on success. A thrown exception with an empty message becomes "Unknown
    // error", so the isNull test below tells success from failure.
    QString failure;
    try {
        co_await config_.initialize();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty()) failure = QStringLiteral("Unknown error");
    }
    if (!self || generation != generation_) co_return;
    errorText_ = failure;
    showPhase(failure.isNull() ? Phase::Finished : Phase::Failed);
}

void AppInitializer::showPhase(Phase p) {
    phase_ = p;
    emit phaseChanged(p);
    // Any previous error view goes first, so at most one exists. deleteLater defers the deletion
    // because this can run inside that view's own Retry click.
    if (errorView_) {
        removeWidget(errorView_);
        errorView_->deleteLater();
        errorView_ = nullptr;
    }
    switch (p) {
    case Phase::Running: setCurrentWidget(splash_); break;
    case Phase::Failed: {
        errorView_ = makeInitErrorView(errorText_, this);
        addWidget(errorView_);
        setCurrentWidget(errorView_);
        auto* button = errorView_->findChild<QPushButton*>(QStringLiteral("retryButton"));
        connect(button, &QPushButton::clicked, this, &AppInitializer::retry);
        button->setFocus();
        break;
    }
    case Phase::Finished:
        // Built only on the first success; a later Finished shows the same gate again.
        if (!gate_) {
            gate_ = makeGate_(this);
            addWidget(gate_);
        }
        setCurrentWidget(gate_);
        break;
    }
}

} // namespace nv
