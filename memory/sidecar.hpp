#pragma once
// Neurovel's server as the kit's supervised sidecar: the kit starts,
// echoes, restarts and stops it; this module gives it what only Neurovel
// has: the database address, the sweep of strays before a start on request
// and the refusal to start a server without a token.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/base/error.hpp"
#include "sidecar-kit/sidecar.hpp"

namespace neurovel::sidecar {

using sidecar_kit::sidecar::Sidecar;

// "postgresql://neurovel:<password, percent-encoded>@/neurovel?host=<socket
// folder>&port=5432": the app's own socket folder only, which no other
// user's server can listen in, never TCP.
std::string database_url();

// SIGTERM to every process of this user, this one aside, whose executable is
// `program` (the same file, or a deleted one that had its path). A process
// that merely names the program on its command line is left alone.
// `proc_root` is the /proc to read. Answers how many were signalled.
int kill_strays(const std::filesystem::path& program, const std::filesystem::path& proc_root = "/proc");

// Refused while something that is not the app's own cluster holds port 5432
// (the server would hand it every capture), and while the token file gives
// no token (the server would only end).
core::Status may_start();

// The kit's context for Neurovel's server in `program_dir`.
sidecar_kit::sidecar::Context context(std::filesystem::path program_dir);

}  // namespace neurovel::sidecar
