// nv-server: the local backend. Usage: nv-server [--config FILE]
#include <curl/curl.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

#include "context.h"
#include "db.h"
#include "net.h"
#include "schema.h"

int main(int argc, char** argv) {
  using namespace nv::server;
  // A large read allocates megabytes (libpq's result, the JSON text) on every request.
  // Kept in the heap rather than in fresh mappings, and not handed back below 32 MB of
  // free space, those pages are reused instead of being faulted in anew each time, which
  // cost more than writing the JSON itself.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" && i + 1 < argc) file = argv[++i];
    else if (a == "--help" || a == "-h") {
      std::cout << "usage: nv-server [--config FILE]\n(settings: see server/README.md)\n";
      return 0;
    } else {
      std::cerr << "unknown argument: " << a << "\n";
      return 2;
    }
  }
  Config cfg;
  try {
    cfg = Config::load(file);
    cfg.validate();
  } catch (const std::exception& e) {
    std::cerr << "nv-server: " << e.what() << "\n";
    return 2;
  }
  std::unique_ptr<std::ofstream> logFile;
  if (!cfg.logFile.empty()) {
    logFile = std::make_unique<std::ofstream>(cfg.logFile, std::ios::app);
    if (!*logFile) {
      std::cerr << "nv-server: cannot open log file " << cfg.logFile << "\n";
      return 2;
    }
  }
  // A peer that went away must not kill the process; libcurl's global state
  // is set up once, before worker threads exist.
  std::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  setConfig(cfg);
  Db::configure(cfg.databaseUrl, cfg.authenticatorUrl);
  setStatementTimeout(cfg.statementTimeoutMs);
  // The database may still be starting: wait for the first catalog read.
  for (int attempt = 0;; ++attempt) {
    try {
      Schema::load();
      break;
    } catch (const std::exception& e) {
      if (attempt >= 60) {
        std::cerr << "nv-server: cannot read the database catalog: " << e.what() << "\n";
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  return runServer(logFile.get());
}
