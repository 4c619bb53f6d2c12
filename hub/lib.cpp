#include "hub/lib.hpp"

#include <csignal>
#include <cstdio>

#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/base/paths.hpp"
#include "hub/server/retention.hpp"
#include "hub/server/server.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor {
namespace {

std::filesystem::path data_dir(const core::log::Logger& log) {
  if (auto base = core::paths::app_support_dir()) return *base / "pellmoor";
  log.warn("Could not determine data dir; using ./data");
  return "data";
}

// Blocks until SIGINT or SIGTERM arrives.
void wait_for_quit() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace

int run(const RunOptions&) {
  // Signals go to the waiting main thread only; every thread started below inherits the mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  if (auto installed = core::log::init("pellmoor"); !installed) {
    std::fprintf(stderr, "Unable to install global subscriber: %s\n", installed.error().message().c_str());
    return 1;
  }
  const core::log::Logger log("pellmoor");
  const auto dir = data_dir(log);
  (void)core::files::create_dirs(dir);

  auto tls = server::TlsConfig::load_or_create(dir);
  if (!tls) {
    std::fprintf(stderr, "TLS init failed: %s\n", tls.error().message().c_str());
    return 1;
  }
  if (!server::spawn_server_thread(dir, std::move(*tls))) {
    std::fprintf(stderr, "failed to spawn thread\n");
    return 1;
  }
  server::spawn_retention(dir);
  wait_for_quit();
  return 0;
}

}  // namespace pellmoor
