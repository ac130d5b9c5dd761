#pragma once

#include "core/state/value.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QLabel;

namespace nv {

// The calm line above the screen while the backend cannot be reached: what is shown
// stays, and the program keeps trying on its own. Hidden while the backend answers.
// With the time the shown data last matched the server, it says so instead.
class ConnectionNotice : public QWidget {
    Q_OBJECT
public:
    static const QString kText; // "Sunucuya ulaşılamıyor. Yeniden deneniyor…"

    using SyncedValue = state::Readable<std::optional<QDateTime>>;

    // `reachable` (and `lastSynced`, when given) must outlive the notice.
    explicit ConnectionNotice(const state::Readable<bool>& reachable, QWidget* parent = nullptr)
        : ConnectionNotice(reachable, nullptr, parent) {}
    ConnectionNotice(const state::Readable<bool>& reachable, const SyncedValue* lastSynced,
                     QWidget* parent = nullptr);

    // "Çevrimdışı — son eşitleme 18.12.2026 14:05" (local time), or kText without a time.
    static QString textFor(const std::optional<QDateTime>& lastSynced);

private:
    void follow();

    const state::Readable<bool>& reachable_;
    const SyncedValue* lastSynced_;
    QLabel* text_ = nullptr;
};

} // namespace nv
