/*
 * Drives PostgreSQL's own tools to create, start and stop a server, then prepares its role and
 * database over superuser connections. bootstrap() needs a server that start() has brought up, and
 * only it fills the database URL. The test environment does this once per executable, inside the
 * private namespace, and shares the server through a file-level pointer.
 */
#include "core/testing/postgres.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/files.hpp"
#include "core/net/percent.hpp"
#include "core/pg/connection.hpp"
#include "core/pg/literal.hpp"
#include "core/proc/process.hpp"
#include "core/testing/pg_namespace.hpp"

namespace core::testing {

namespace fs = std::filesystem;

namespace {

const fs::path kBin = "/usr/lib/postgresql/15/bin";

// Runs one of PostgreSQL's tools; its output joins the error when it fails.
Status run_tool(std::vector<std::string> argv) {
  // Callers give a bare tool name; it is resolved in kBin, not through PATH.
  argv[0] = (kBin / argv[0]).string();
  auto done = core::proc::run({.argv = argv, .err = core::proc::Output::merge, .time_limit = std::chrono::seconds(60)});
  if (!done) return std::unexpected(done.error());
  if (!done->status.success()) return fail(argv[0] + " failed: " + done->out);
  return {};
}

}  // namespace

PostgresServer::PostgresServer(fs::path dir, std::uint16_t port) : dir_(std::move(dir)), port_(port) {}

PostgresServer::~PostgresServer() {
  if (running_) (void)stop();
}

std::string PostgresServer::superuser_conninfo(const std::string& db) const {
  return "host=localhost port=" + std::to_string(port_) + " user=postgres dbname=" + db;
}

Status PostgresServer::start() {
  fs::path data = dir_ / "data";
  // initdb writes PG_VERSION, so a later start() on the same directory skips it and keeps the
  // data.
  if (!fs::exists(data / "PG_VERSION")) {
    if (auto made = run_tool({"initdb", "-D", data.string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                              "--no-locale", "--no-sync", "--no-instructions"});
        !made)
      return made;
  }
  // The socket goes into the server's own directory. With fsync and full-page writes off, data may
  // not survive a system crash, which is acceptable only for throwaway servers.
  std::string options = "-k " + dir_.string() + " -p " + std::to_string(port_) +
                        " -c listen_addresses=localhost -c fsync=off -c full_page_writes=off";
  if (auto up = run_tool({"pg_ctl", "start", "-D", data.string(), "-l", (dir_ / "postgres.log").string(), "-w",
                          "-t", "30", "-s", "-o", options});
      !up) {
    // The server writes its reason for not starting to its log, so the log's text joins the error.
    auto log = core::files::read_file(dir_ / "postgres.log");
    return fail(up.error().message() + (log ? *log : std::string()));
  }
  running_ = true;
  return {};
}

Status PostgresServer::stop() {
  // Cleared before the attempt, so the destructor does not stop the server a second time, even if
  // this stop fails.
  running_ = false;
  return run_tool({"pg_ctl", "stop", "-D", (dir_ / "data").string(), "-m", "fast", "-w", "-s"});
}

Status PostgresServer::bootstrap(const std::string& password) {
  auto admin = core::pg::Connection::open(superuser_conninfo());
  if (!admin) return fail("Cannot connect as superuser (postgres): " + admin.error().message());
  if (auto r = admin->execute(core::pg::create_role_if_missing("neurovel", password)); !r) return r;
  // CREATE DATABASE has no IF NOT EXISTS form, so existence is queried first; a true boolean reads
  // as "t" in text.
  auto exists = admin->query("SELECT EXISTS(SELECT 1 FROM pg_database WHERE datname = 'neurovel')");
  if (!exists) return std::unexpected(exists.error());
  if (exists->text(0, 0) != "t")
    if (auto r = admin->execute("CREATE DATABASE neurovel OWNER neurovel"); !r) return r;
  if (auto r = admin->execute("GRANT ALL PRIVILEGES ON DATABASE neurovel TO neurovel"); !r) return r;

  // Extensions and schema grants apply to the connected database, hence a second connection, to
  // `neurovel` itself.
  auto db = core::pg::Connection::open(superuser_conninfo("neurovel"));
  if (!db) return std::unexpected(db.error());
  (void)db->execute("CREATE EXTENSION IF NOT EXISTS vector");  // tolerated, as by the app
  if (auto r = db->execute("CREATE EXTENSION IF NOT EXISTS \"uuid-ossp\""); !r) return r;
  if (auto r = db->execute("GRANT ALL ON SCHEMA public TO neurovel"); !r) return r;
  // A raw "@" in the password would be confused with the one before the host, so it is encoded, as
  // "%40".
  database_url_ = "postgresql://neurovel:" + core::net::percent_encode(password) + "@localhost:" +
                  std::to_string(port_) + "/neurovel";
  return {};
}

namespace {
// Valid only between SetUp() and TearDown(); server() dereferences it unchecked.
PostgresServer* shared_server = nullptr;
}

void PostgresEnvironment::SetUp() {
  // In the outer run a successful call never returns, so the directory and server below are made
  // only in the inner run.
  auto inside = enter_pg_namespace();
  ASSERT_TRUE(inside) << inside.error().message();
  dir_ = std::make_unique<TempDir>();
  shared_server = new PostgresServer(dir_->path(), 5432);
  auto started = shared_server->start();
  ASSERT_TRUE(started) << started.error().message();
  auto made = shared_server->bootstrap(kTestDatabasePassword);
  ASSERT_TRUE(made) << made.error().message();
}

void PostgresEnvironment::TearDown() {
  // The destructor stops the server, which must happen before dir_ removes the files it runs on.
  delete shared_server;
  shared_server = nullptr;
  dir_.reset();
}

PostgresServer& PostgresEnvironment::server() { return *shared_server; }

}  // namespace core::testing
