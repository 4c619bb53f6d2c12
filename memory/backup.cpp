// Backup with pg_dump, restore with psql, both from the app's installation.

#include "memory/backup.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"

namespace neurovel::backup {

namespace {

namespace fs = std::filesystem;

// The tables neurovel-server keeps its data in.
constexpr const char* kNoteTables =
    "CREATE TEMP TABLE neurovel_restore_check ON COMMIT DROP AS SELECT name FROM unnest(ARRAY['memories', "
    "'captures', 'specs', 'tasks']) AS name WHERE to_regclass('public.' || name) IS NOT NULL";
constexpr const char* kCheckTables =
    "DO $check$ DECLARE missing text; BEGIN "
    "IF to_regnamespace('public') IS NULL THEN "
    "RAISE EXCEPTION 'The restored database has no schema public: nothing was restored'; END IF; "
    "SELECT string_agg(name, ', ' ORDER BY name) INTO missing FROM pg_temp.neurovel_restore_check "
    "WHERE to_regclass('public.' || name) IS NULL; "
    "IF missing IS NOT NULL THEN RAISE EXCEPTION 'The restored database lacks the table(s) % that the memory server "
    "needs: nothing was restored', missing; END IF; END $check$";
// The memory server rewrites rows an older server left once, at its first
// start after an upgrade, and records each such step in schema_steps. The
// restored rows may be an older server's again (a backup made before the
// upgrade leaves the record as it was, since it has no such table): the
// records go, so the next start makes every step over what was restored.
constexpr const char* kForgetSteps =
    "DO $forget$ BEGIN IF to_regclass('public.schema_steps') IS NOT NULL THEN DELETE FROM public.schema_steps; "
    "END IF; END $forget$";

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
  // A folder made for a backup is 0700 whatever the umask (its parents
  // 0755): the dump holds every memory.
  if (target.has_parent_path())
    if (auto made = core::files::create_private_dir(target.parent_path()); !made)
      return core::fail(made.error().root_message());
  auto temp = private_temp_beside(target);
  if (!temp) return std::unexpected(temp.error());
  auto dump = postgres::pg_command("pg_dump");
  dump.env_add.emplace_back("PGPASSWORD", config::get_database_password());
  dump.argv.insert(dump.argv.end(), {"-h", postgres::socket_dir().string(), "-p", std::to_string(postgres::kPort), "-U", "neurovel",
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
  const auto found = fs::status(path, error);
  if (error || !fs::exists(found)) return core::fail("File not found: " + path);
  // psql would wait on a named pipe for a writer, with the server stopped.
  if (!fs::is_regular_file(found)) return core::fail("Not a regular file: " + path);
  server.stop();
  server.sleeper->sleep_for(std::chrono::seconds(1), {});
  // As the superuser over the socket: a dump made with --clean drops and
  // makes extensions, which the role may not. One transaction stopped by the
  // first error leaves the data as it was.
  // The file is run between a note of the memory server's tables that are
  // there and a check that they still are, in the same transaction: a file
  // that drops them (or the schema) restores nothing. The server's record of
  // its steps is dropped in it too.
  auto restore = postgres::pg_command("psql");
  restore.argv.insert(restore.argv.end(),
                      {"-X", "-q", "-v", "ON_ERROR_STOP=1", "--single-transaction", "-h", postgres::socket_dir().string(),
                       "-p", std::to_string(postgres::kPort), "-U", "postgres", "-c", kNoteTables, "-f", path, "-c",
                       kCheckTables, "-c", kForgetSteps, "neurovel"});
  restore.out = core::proc::Output::discard;
  restore.time_limit = kToolLimit;
  auto done = core::proc::run(restore);
  if (auto started = server.start(); !started) return std::unexpected(started.error());
  return outcome(done, "Database restored successfully. Sidecar is restarting.");
}

}  // namespace neurovel::backup
