// The yardstick of the start-up benchmark: a bare Qt Widgets window with one label,
// started and watched the way nortavale --startup-report is (the first frame drawn,
// reported on the steady clock), then it exits.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("startup first-window %lld\nstartup rss-kb %ld\n", steadyNs(), residentKb());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool queued_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrame watch;
    app.installEventFilter(&watch);
    QLabel hello(QStringLiteral("Merhaba"));
    hello.setAlignment(Qt::AlignCenter);
    hello.resize(1280, 800);
    hello.show();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    return QApplication::exec();
}
