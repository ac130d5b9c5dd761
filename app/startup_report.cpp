/*
 * Measures start-up by watching paint events rather than polling. FrameWatch filters every event
 * of the application, and for paints inside the watched window it queues at most one call per
 * frame; that call stamps the steady clock. The first such call prints first-window. The first
 * call made after the caller's filled predicate turns true prints dashboard-filled, the resident
 * memory and the describe line, removes the filter and quits a second later. start creates the
 * watcher, which the window owns, and arms a separate timeout that exits with 2. overviewFilled
 * and overviewContents are a predicate and a description built from AppState.
 */
#include "startup_report.h"

#include "app_state.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/cash_forecast_card.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace nv {

namespace {

const QString kOption = QStringLiteral("--startup-report");

void line(const char* what, long long value) {
    std::printf("startup %s %lld\n", what, value);
    std::fflush(stdout);
}

// Watches every paint of the window's widgets. The first paint of a frame queues a
// call that runs once the frame has been drawn and handed to the window system; that
// moment is what is reported.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<bool()> filled, std::function<QString()> describe)
        : QObject(window), window_(window), filled_(std::move(filled)), describe_(std::move(describe)) {
        // Installed on the application rather than on the window, so paints of every child widget
        // pass through. The window test in eventFilter narrows them to this window.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // While a call is already queued, further paints are ignored, so each frame yields at most
        // one stamp.
        if (e->type() != QEvent::Paint || queued_ || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != window_) return false;
        const bool first = !firstDone_;
        // filled_ is evaluated at paint time, so the stamp belongs to the frame that drew the
        // filled state. Once filledDone_ is set, filled_ is not called again.
        const bool filledNow = !filledDone_ && filled_();
        if (!first && !filledNow) return false;
        queued_ = true;
        // Queued, so the clock is read after the current paint and the rest of that frame have
        // been processed, not when painting starts.
        QMetaObject::invokeMethod(
            this,
            [this, first, filledNow] {
                // Cleared first, so a paint of the next frame can queue again.
                queued_ = false;
                const long long now = StartupReport::steadyNs();
                if (first) {
                    firstDone_ = true;
                    line("first-window", now);
                }
                if (filledNow) {
                    filledDone_ = true;
                    line("dashboard-filled", now);
                    line("rss-kb", StartupReport::residentKb());
                    std::printf("startup contents %s\n", describe_().toUtf8().constData());
                    // No more frames are watched once the filled frame is reported.
                    qApp->removeEventFilter(this);
                    // The memory once the program has come to rest.
                    QTimer::singleShot(1000, this, [] {
                        line("rss-settled-kb", StartupReport::residentKb());
                        QCoreApplication::exit(0);
                    });
                }
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<bool()> filled_;
    std::function<QString()> describe_;
    // queued_ guards the one pending call; firstDone_ and filledDone_ make each line print at most
    // once.
    bool queued_ = false, firstDone_ = false, filledDone_ = false;
};

} // namespace

std::optional<StartupReport> StartupReport::fromArguments(const QStringList& arguments) {
    // Only the exact option counts, and the program path is skipped.
    if (arguments.mid(1).contains(kOption)) return StartupReport{};
    return std::nullopt;
}

void StartupReport::start(QWidget* window, std::function<bool()> filled, std::function<QString()> describe,
                          int timeoutMs) const {
    new FrameWatch(window, std::move(filled), std::move(describe));
    // Parented to the window and armed regardless of progress. If it fires before the exit that
    // follows the filled frame, the process exits with 2.
    QTimer::singleShot(timeoutMs, window, [] {
        std::printf("startup timeout\n");
        std::fflush(stdout);
        QCoreApplication::exit(2);
    });
}

long StartupReport::residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

long long StartupReport::steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool overviewFilled(AppState& state, QWidget* window) {
    // Every list the overview reads must hold data. If any list lacks data, this returns false
    // before the widgets are looked at.
    if (!state.projects.projects.list.peek().hasData() || !state.expenses.rawExpenses.list.peek().hasData() ||
        !state.revenues.rawRevenues.list.peek().hasData() ||
        !state.subscriptions.rawSubscriptions.list.peek().hasData())
        return false;
    // Then the dashboard must be visible, past its prompt, showing the key figures as cards, with
    // no forecast redraw pending.
    auto* screen = window->findChild<DashboardScreen*>();
    return screen && screen->isVisible() && !screen->showsPrompt() &&
           screen->kpiFace() == DashboardScreen::KpiFace::Cards && !screen->forecast()->refreshPending();
}

QString overviewContents(AppState& state) {
    const auto count = [](const auto& list) {
        const auto* rows = list.peek().value();
        // -1 marks a list with no value yet, telling it apart from an empty list's 0.
        return rows ? int(rows->size()) : -1;
    };
    const auto& studio = state.workspace.currentWorkspace.peek();
    return QStringLiteral("%1: %2 expenses, %3 revenues, %4 projects, %5 subscriptions")
        .arg(studio ? studio->studioName : QStringLiteral("(none)"))
        .arg(count(state.expenses.rawExpenses.list))
        .arg(count(state.revenues.rawRevenues.list))
        .arg(count(state.projects.projects.list))
        .arg(count(state.subscriptions.rawSubscriptions.list));
}

} // namespace nv
