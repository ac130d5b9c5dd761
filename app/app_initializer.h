#pragma once

#include <QStackedWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace nv {

class SupabaseConfig;

// Runs the backend start-up behind a splash; shows the error view with "Retry"
// when it fails, and the authentication gate when it succeeds.
class AppInitializer : public QStackedWidget {
    Q_OBJECT
public:
    using GateFactory = std::function<QWidget*(QWidget* parent)>;

    AppInitializer(SupabaseConfig& config, GateFactory makeGate, QWidget* parent = nullptr);

    enum class Phase { Running, Failed, Finished };
    Phase phase() const { return phase_; }
    QString errorText() const { return errorText_; }

public slots:
    // Starts a new attempt (the splash shows again while it runs).
    void retry();

signals:
    void phaseChanged(nv::AppInitializer::Phase phase);

private:
    QCoro::Task<> attempt();
    void showPhase(Phase p);

    SupabaseConfig& config_;
    GateFactory makeGate_;
    Phase phase_ = Phase::Running;
    QString errorText_;
    QWidget* splash_ = nullptr;
    QWidget* errorView_ = nullptr;
    QWidget* gate_ = nullptr;
    int generation_ = 0;
};

// The error view: dark, centred, a red error icon, "Initialization Error", the
// error's text and a "Retry" button.
QWidget* makeInitErrorView(const QString& error, QWidget* parent);

} // namespace nv
