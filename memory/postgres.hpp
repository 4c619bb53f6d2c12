#pragma once
// Neurovel's own PostgreSQL: where its programs and cluster lie under the
// data directory, the tools prepared with the environment a relocated
// installation needs, start, stop, and the first-run database. Nothing is
// kept in the process: every path comes from config::get_data_dir at the
// moment of the call, and the server's state lives in its cluster.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"
#include "core/proc/options.hpp"

namespace neurovel::postgres {

namespace fs = std::filesystem;

inline constexpr std::uint16_t kPort = 5432;

// What start, stop and the bootstrap wait with and write to; tests replace
// the time and collect the lines.
struct Context {
  const core::Clock* clock = &core::SystemClock::instance();
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
  // Each "[postgres] " line with its line break; empty: standard error.
  std::function<void(std::string_view)> write_error;
};

// <data>/postgres_bin/postgres-<target triple>: holds bin, lib and
// share/postgresql. Computes the path only.
fs::path pg_base_dir();
// <data>/postgres_data, the cluster.
fs::path pg_data_dir();

// The folder of the server's Unix socket: $XDG_RUNTIME_DIR/neurovel-postgres
// (/tmp/neurovel-postgres-<uid> without one), the app's own and 0700. Short
// whatever the data folder is called: a socket's path holds 107 bytes, and
// the setting that names it is a list split at commas. Computes the path only.
fs::path socket_dir();

// The socket folder made 0700 for this user; an existing one that belongs to
// another user, or is no folder, is refused.
core::Status ensure_socket_dir();

// The refusal text when something that is not this app's own cluster holds
// 127.0.0.1:5432; none when nothing listens there or the listener is the
// server of the cluster in the data folder. Nothing of the app's (no
// password, no capture) may go to a foreign listener.
std::optional<std::string> foreign_listener();

// The tool `tool` of the installation's bin, no arguments yet, with PGDATA,
// PGSHAREDIR and LD_LIBRARY_PATH (the installation's lib first) added to the
// inherited environment. Checks nothing.
core::proc::Options pg_command(std::string_view tool);

// Right after initdb: the server listens on localhost only with its socket
// in socket_dir(), the password-less superuser is reachable over that
// socket alone, and every other login needs its password.
core::Status secure_cluster();

// postgresql.conf names socket_dir() as the server's one socket folder and
// localhost as its one address (every start: a cluster made before, or moved
// with its data folder, may name another).
core::Status place_socket();

// Adopts the app's own cluster when it already runs on 5432 with its socket
// in socket_dir() (one with its socket elsewhere, left by an earlier
// version, is stopped and started again), refuses any other listener there,
// else `pg_ctl start -w` and waits until the port
// accepts (at most 30 s of pg_ctl and 15 s more). The wait ends once
// postmaster.pid says the new server is ready, without waiting out pg_ctl's
// next look (it looks every 100 ms and is left to end by itself); a pg_ctl
// that fails before that fails the start with its outputs.
core::Status start(const Context& context = {});
// `pg_ctl stop -m fast`; fails only when pg_ctl cannot be run.
core::Status stop(const Context& context = {});

// Makes sure the role and database `neurovel` exist with the extensions the
// memory server needs (pgvector's absence only warns). Ends at once when the
// role logs in over TCP and finds "uuid-ossp", so a run cut short after the
// database is repaired next time. Blocks: run it off the main thread.
core::Status bootstrap_db(const Context& context = {});

}  // namespace neurovel::postgres
