// Backup with pg_dump, restore with psql, both from the app's installation.

#include "memory/backup.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"

namespace neurovel::backup {

namespace {

namespace fs = std::filesystem;

// A tool's failure: what it could not do to start, or its own words.
core::Result<std::string> outcome(const core::Result<core::proc::Completed>& done, std::string success) {
  if (!done) return std::unexpected(done.error());
  // A tool stopped at its time limit may have said nothing.
  if (!done->status.success())
    return core::fail(done->err.empty() ? done->status.describe() : core::utf8_lossy(done->err));
  return success;
}

// An empty file beside `target`, created exclusively with mode 0600, so the
// dump is never readable by others and a reader never sees half of it.
core::Result<fs::path> private_temp_beside(const fs::path& target) {
  std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(name.data());
  if (fd < 0) return core::fail(std::error_code(errno, std::generic_category()).message());
  ::close(fd);
  return fs::path(name);
}

}  // namespace

core::Result<std::string> export_database(const std::string& path) {
  fs::path target(path);
  if (target.has_parent_path()) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return core::fail(error.message());
  }
  auto temp = private_temp_beside(target);
  if (!temp) return std::unexpected(temp.error());
  auto dump = postgres::pg_command("pg_dump");
  dump.env_add.emplace_back("PGPASSWORD", config::get_database_password());
  dump.argv.insert(dump.argv.end(), {"-h", "localhost", "-p", std::to_string(postgres::kPort), "-U", "neurovel",
                                     "--clean", "--if-exists", "-f", temp->string(), "neurovel"});
  dump.time_limit = kToolLimit;
  auto answer = outcome(core::proc::run(dump), "Backup saved to " + path);
  std::error_code error;
  if (answer) fs::rename(*temp, target, error);
  if (!answer || error) fs::remove(*temp);
  if (error) return core::fail(error.message());
  return answer;
}

core::Result<std::string> import_database(const std::string& path, const ServerControl& server) {
  std::error_code error;
  if (auto found = fs::status(path, error); error || !fs::exists(found)) return core::fail("File not found: " + path);
  server.stop();
  server.sleeper->sleep_for(std::chrono::seconds(1), {});
  // As the superuser over the socket: a dump made with --clean drops and
  // makes extensions, which the role may not. One transaction stopped by the
  // first error leaves the data as it was.
  auto restore = postgres::pg_command("psql");
  restore.argv.insert(restore.argv.end(),
                      {"-X", "-v", "ON_ERROR_STOP=1", "--single-transaction", "-h", postgres::pg_data_dir().string(),
                       "-p", std::to_string(postgres::kPort), "-U", "postgres", "-f", path, "neurovel"});
  restore.out = core::proc::Output::discard;
  restore.time_limit = kToolLimit;
  auto done = core::proc::run(restore);
  if (auto started = server.start(); !started) return std::unexpected(started.error());
  return outcome(done, "Database restored successfully. Sidecar is restarting.");
}

}  // namespace neurovel::backup
