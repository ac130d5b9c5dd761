#pragma once

#include "core/state/value.h"

#include <QWidget>

class QLabel;

namespace nv {

// The calm line above the screen while the backend cannot be reached: what is shown
// stays, and the program keeps trying on its own. Hidden while the backend answers.
class ConnectionNotice : public QWidget {
    Q_OBJECT
public:
    static const QString kText; // "Sunucuya ulaşılamıyor. Yeniden deneniyor…"

    // `reachable` must outlive the notice.
    explicit ConnectionNotice(const state::Readable<bool>& reachable, QWidget* parent = nullptr);

private:
    void follow();

    const state::Readable<bool>& reachable_;
};

} // namespace nv
