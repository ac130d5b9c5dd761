#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace nv {

// Keeps one running copy per user: a second start hands its link to the running
// copy over a local socket that only the same user can open, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Sends `link` (may be empty: "show yourself") to a running copy; false when none
    // answers within `timeoutMs`.
    bool forward(const QString& link, int timeoutMs = 1500);
    // Becomes the running copy.
    bool listen();

    // The default name: per user, so two accounts on one machine do not meet.
    static QString defaultName();

    static constexpr int kMaxLinkBytes = 16 * 1024;

signals:
    // A link from another start (empty: just bring the window forward).
    void linkReceived(const QString& link);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace nv
