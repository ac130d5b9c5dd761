#pragma once
// The test backend's database address, from the env file the suite names
// (NV_BACKEND_ENV); empty when there is none.
#include <cstdlib>
#include <fstream>
#include <string>

namespace nv::server::test {

inline std::string databaseUrl() {
    const char* envFile = std::getenv("NV_BACKEND_ENV");
    if (!envFile) return {};
    std::ifstream in(envFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("DATABASE_URL=", 0) == 0) return line.substr(13);
    return {};
}

} // namespace nv::server::test
