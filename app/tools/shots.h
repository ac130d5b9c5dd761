#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace nv::shots {

// A screen to render: builds its widget tree (already sized) and returns the top
// widget; the runner grabs it to "<name>.png" and deletes it.
using Factory = std::function<QWidget*()>;

struct Registrar {
    Registrar(const char* name, Factory factory);
};

// Lets queued work (deferred loads, layouts) run before grabbing.
void settle(int ms = 50);

} // namespace nv::shots
