#pragma once
// The runner's waits, injectable so tests take milliseconds.

#include <chrono>
#include <cstdint>

namespace tessaly::blueprint {

struct RunTiming {
  // How long one second of a step's `timeout_secs` lasts. The logged limit
  // stays in the step's own seconds.
  std::chrono::milliseconds second{1000};
  // A shell step's limit when it names none, in its seconds.
  std::uint64_t default_timeout_secs = 60;
  // After a shell ends, or is killed, how long what it started may still
  // hold its output open before the step stops reading and moves on.
  std::chrono::milliseconds output_wait{2000};
  // An agentic step looks again this often, this many times.
  std::chrono::milliseconds agentic_pause{2000};
  int agentic_pauses = 150;
};

}  // namespace tessaly::blueprint
