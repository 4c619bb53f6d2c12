#pragma once
// A cluster's postmaster.pid as PostgreSQL 15 writes it: the server's pid on
// the first line, its start time (seconds since the epoch) on the third and,
// once the server has one, its state on the eighth ("starting", "ready",
// "standby" or "stopping", padded to eight characters). The server removes
// the file at its end; one that was killed leaves it behind.

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace neurovel::postgres {

struct PostmasterPid {
  pid_t pid = 0;
  std::time_t started = 0;  // 0 when the line is missing or no number
  std::string state;        // without its padding; empty until written
};

// None when the text names no pid.
std::optional<PostmasterPid> parse_postmaster_pid(std::string_view text);

// The file says its server takes connections (ready, or standby for a
// replica) and was started at `begun` or after: pg_ctl's own test, with its
// two seconds of slack for a start time counted in whole seconds.
bool ready_since(const PostmasterPid& file, std::time_t begun);

}  // namespace neurovel::postgres
