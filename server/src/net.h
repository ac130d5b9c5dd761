#pragma once
#include <ostream>

namespace nv::server {
// Serves until SIGINT/SIGTERM. Request log lines go to log (stderr when null).
int runServer(std::ostream* log);
} // namespace nv::server
