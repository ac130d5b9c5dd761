#pragma once
// The test backend's database addresses, from the env file the suite names
// (NV_BACKEND_ENV); empty when there is none.
#include <cstdlib>
#include <fstream>
#include <string>

namespace nv::server::test {

// One value of the test backend's env file; empty when there is none.
inline std::string backendValue(const std::string& key) {
    const char* envFile = std::getenv("NV_BACKEND_ENV");
    if (!envFile) return {};
    std::ifstream in(envFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

inline std::string databaseUrl() { return backendValue("DATABASE_URL"); }

} // namespace nv::server::test
