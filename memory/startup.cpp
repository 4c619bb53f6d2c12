#include "memory/startup.hpp"

#include <cstdio>

#include "memory/postgres.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel {

core::Status start_up(const App& app) {
  // "[tls] credentials already present, skipping generation" or a new identity.
  (void)sidecar_kit::tls::ensure_identity(app.profile);
  std::fflush(stdout);
  if (auto started = postgres::start(); !started)
    std::fprintf(stderr, "[postgres] start error: %s\n", started.error().message().c_str());
  else if (auto bootstrapped = postgres::bootstrap_db(); !bootstrapped)
    std::fprintf(stderr, "[postgres] bootstrap error: %s\n", bootstrapped.error().message().c_str());
  if (auto started = app.sidecar.start(); !started) return started;
  return sidecar_kit::mcp_config::ensure_registered(app.profile);
}

}  // namespace neurovel
