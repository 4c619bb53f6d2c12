#pragma once

namespace pellmoor {

struct RunOptions {
  bool headless = false;
};

// The hub's entry: logger, data directory, TLS identity, the server thread and
// the retention purge; returns the process's exit status when the hub quits.
int run(const RunOptions& options);

}  // namespace pellmoor
