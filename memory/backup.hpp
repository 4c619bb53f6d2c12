#pragma once
// The memory database into one plain SQL file and back: pg_dump as the role,
// psql as the superuser, both over the app's own socket (never TCP, where
// the port may be another program's), in one
// transaction that stops at the first failing statement, so a broken file
// leaves the data as it was. A restore also drops the memory server's record
// of the steps it made over an older server's rows, so its next start makes
// them over the rows restored (a backup from before an upgrade holds values
// the server now withholds).

#include <chrono>
#include <functional>
#include <string>

#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"

namespace neurovel::backup {

// Each tool gets this long before its group is stopped.
inline constexpr std::chrono::minutes kToolLimit{10};

// Writes the dump beside `path` (0600 from its first byte) and renames it
// there; "Backup saved to <path>", or the error text: the directory's,
// pg_dump's own standard error.
core::Result<std::string> export_database(const std::string& path);

// What a restore does around psql: the memory server stopped, and started
// again whatever psql did.
struct ServerControl {
  std::function<void()> stop;
  std::function<core::Status()> start;
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
};

// "Database restored successfully. Sidecar is restarting.", "File not found:
// <path>" or "Not a regular file: <path>" (the server untouched), the
// start's error, or psql's standard error.
core::Result<std::string> import_database(const std::string& path, const ServerControl& server);

}  // namespace neurovel::backup
