#include "knowledge/startup.hpp"

#include <cstdio>

#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace thinkrel {

void start_up(const App& app) {
  // "[tls] credentials already present, skipping generation" or a new identity.
  (void)sidecar_kit::tls::ensure_identity(app.profile);
  if (auto started = app.sidecar.start(); !started)
    std::fprintf(stderr, "[sidecar] start error: %s\n", started.error().message().c_str());
  if (auto registered = sidecar_kit::mcp_config::ensure_registered(app.profile); !registered)
    std::fprintf(stderr, "[mcp_config] register error: %s\n", registered.error().message().c_str());
  std::fflush(stdout);
}

}  // namespace thinkrel
