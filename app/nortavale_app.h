#pragma once

#include <QObject>

#include <memory>

class QMainWindow;
class QWidget;

namespace nv {

class AppState;
class LoginActions;

// The application object: one window titled "NortaVale" in the light theme,
// whose home is the start-up view.
class NortaValeApp : public QObject {
    Q_OBJECT
public:
    explicit NortaValeApp(AppState& state, QObject* parent = nullptr);
    ~NortaValeApp() override;

    static QString title() { return QStringLiteral("NortaVale"); }
    QMainWindow* window() const { return window_.get(); }
    void show();

public slots:
    // A link the operating system delivered to this running copy.
    void receiveLink(const QString& link);

private:
    AppState& state_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<LoginActions> loginActions_;
};

// The splash shown while the application starts: header logo, a spinner in the
// accent colour and "Starting NortaVale..." on a dark background.
QWidget* makeSplashView(QWidget* parent = nullptr);

} // namespace nv
