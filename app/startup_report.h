#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace nv {

class AppState;

// `nortavale --startup-report`: starts as usual and prints, on standard output, the
// moments the first frame of the window and the first frame of the filled overview
// were drawn (steady clock, nanoseconds since its epoch, so a parent process can
// subtract the moment it started this one), the resident memory at that moment and
// after a second of rest, then exits. Used by the start-up benchmark
// (tests/bench/dashboard_startup_bench.cpp); prints "startup timeout" and exits with 2
// when the overview does not fill in time.
class StartupReport {
public:
    static std::optional<StartupReport> fromArguments(const QStringList& arguments);

    // `filled` tells whether everything the overview shows has arrived and is drawn
    // from (the caller knows the state). Watches the frames of `window` from now on.
    // `describe` names what the filled overview shows (one line, printed with the times).
    void start(QWidget* window, std::function<bool()> filled, std::function<QString()> describe,
               int timeoutMs = 60000) const;

    // Resident memory of this process in KiB (VmRSS), 0 when unknown.
    static long residentKb();
    // Nanoseconds on the steady clock.
    static long long steadyNs();
};

// Whether the window shows the overview with every list arrived and every part drawn
// from it (the key figures' cards, the forecast without a pending redraw).
bool overviewFilled(AppState& state, QWidget* window);
// "<studio name>: N expenses, N revenues, N projects, N subscriptions".
QString overviewContents(AppState& state);

} // namespace nv
