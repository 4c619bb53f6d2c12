// Paths, the prepared tools, start and stop of Neurovel's own cluster.

#include "memory/postgres.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/base/files.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/pg/literal.hpp"
#include "core/proc/process.hpp"
#include "memory/config.hpp"
#include "memory/postgres_log.hpp"
#include "memory/postmaster_pid.hpp"

namespace neurovel::postgres {

namespace {

// The installation is named after the target it was built for, as
// `gcc -dumpmachine` prints it.
#if defined(__x86_64__)
constexpr const char* kTriple = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char* kTriple = "aarch64-linux-gnu";
#else
#error "no PostgreSQL installation name for this target"
#endif

constexpr std::chrono::milliseconds kReadyWait{15000};
constexpr std::chrono::milliseconds kReadyPoll{300};
// How often a start looks at postmaster.pid while pg_ctl waits.
constexpr std::chrono::milliseconds kReadyLook{10};
// pg_ctl waits itself (30 s for a start as asked, 60 s for a stop by
// default); these only end one that hangs past its own wait.
constexpr std::chrono::seconds kStartLimit{40};
constexpr std::chrono::seconds kStopLimit{70};

fs::path data_dir() { return fs::path(config::get_data_dir()); }

// Whether anything accepts on 127.0.0.1:<port>; the probe's errors count
// as no.
bool accepts(std::uint16_t port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("127.0.0.1", std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    core::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    connected = fd.get() >= 0 && ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0;
  }
  ::freeaddrinfo(found);
  return connected;
}

// A running `postgres` of this user: a stale postmaster.pid's pid may since
// belong to another program.
bool live_server(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(proc.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
  std::error_code error;
  return fs::read_symlink(proc + "/exe", error).filename() == "postgres" && !error;
}

std::optional<PostmasterPid> postmaster_pid() {
  auto text = core::files::read_file(pg_data_dir() / "postmaster.pid");
  if (!text) return std::nullopt;
  return parse_postmaster_pid(*text);
}

// The listener on 5432 is this app's cluster when its postmaster.pid names
// a live server process of this user; a system cluster there is someone
// else's.
bool own_cluster_running() {
  auto file = postmaster_pid();
  return file && live_server(file->pid);
}

// The cluster's server, started at `begun` or after, takes connections.
bool up_since(std::time_t begun) {
  auto file = postmaster_pid();
  return file && ready_since(*file, begun) && live_server(file->pid);
}

core::Result<core::proc::Completed> run_pg_ctl(std::vector<std::string> args, std::chrono::seconds limit) {
  auto command = pg_command("pg_ctl");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.time_limit = limit;
  return core::proc::run(command);
}

// pg_ctl's outcome, handed over by the thread that runs it.
struct PgCtlRun {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<core::Result<core::proc::Completed>> done;
};

// `pg_ctl start -w` on a thread of its own. pg_ctl looks at the starting
// server only every 100 ms; the start goes on as soon as postmaster.pid says
// the server is ready, and pg_ctl notices by itself, unwatched. Answers
// pg_ctl's outcome when it ends first, none when the server was ready first.
std::optional<core::Result<core::proc::Completed>> start_pg_ctl(const std::vector<std::string>& args) {
  const std::time_t begun = std::time(nullptr);
  auto run = std::make_shared<PgCtlRun>();
  try {
    std::thread([run, args] {
      auto done = run_pg_ctl(args, kStartLimit);
      std::lock_guard lock(run->mutex);
      run->done = std::move(done);
      run->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return run_pg_ctl(args, kStartLimit);  // no thread to spare: pg_ctl's own wait
  }
  std::unique_lock lock(run->mutex);
  while (!run->ended.wait_for(lock, kReadyLook, [&] { return run->done.has_value(); })) {
    lock.unlock();
    const bool up = up_since(begun);
    lock.lock();
    if (up && !run->done) return std::nullopt;
  }
  return std::move(run->done);
}

// A line of postgresql.conf that sets `key` (a comment does not).
bool sets(std::string_view line, std::string_view key) {
  auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line.substr(start, key.size()) != key) return false;
  auto after = line.substr(start + key.size());
  return after.empty() || after[0] == ' ' || after[0] == '\t' || after[0] == '=';
}

}  // namespace

fs::path pg_base_dir() { return data_dir() / "postgres_bin" / (std::string("postgres-") + kTriple); }

fs::path pg_data_dir() { return data_dir() / "postgres_data"; }

core::proc::Options pg_command(std::string_view tool) {
  fs::path base = pg_base_dir();
  std::string libraries = (base / "lib").string();
  // An inherited search path stays behind the installation's own, unless it
  // is empty or not text.
  if (const char* inherited = std::getenv("LD_LIBRARY_PATH");
      inherited != nullptr && *inherited != '\0' && core::valid_utf8(inherited))
    libraries += std::string(":") + inherited;
  core::proc::Options command;
  command.argv = {(base / "bin" / tool).string()};
  command.env_add = {{"PGDATA", pg_data_dir().string()},
                     {"PGSHAREDIR", (base / "share" / "postgresql").string()},
                     {"LD_LIBRARY_PATH", libraries}};
  return command;
}

fs::path socket_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return fs::path(runtime) / "neurovel-postgres";
  return fs::path("/tmp") / ("neurovel-postgres-" + std::to_string(::getuid()));
}

core::Status ensure_socket_dir() {
  const fs::path dir = socket_dir();
  if (auto made = core::files::create_private_dir(dir); !made) return made;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return core::fail("the socket folder " + core::utf8_lossy(dir.string()) + " is not a folder of this user");
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return core::fail("cannot make " + core::utf8_lossy(dir.string()) + " private");
  return {};
}

std::optional<std::string> foreign_listener() {
  // The cluster's own file first: asked at every health check, it spares the
  // server a connection.
  if (own_cluster_running() || !accepts(kPort)) return std::nullopt;
  return "Port " + std::to_string(kPort) +
         " is taken by a PostgreSQL server or program that is not Neurovel's own (no live server of this user in " +
         core::utf8_lossy(pg_data_dir().string()) + "); stop it or free port " + std::to_string(kPort);
}

core::Status place_socket() {
  const fs::path file = pg_data_dir() / "postgresql.conf";
  auto conf = core::files::read_file(file);
  if (!conf) return std::unexpected(conf.error());
  std::string kept;
  std::istringstream lines(*conf);
  for (std::string line; std::getline(lines, line);)
    if (!sets(line, "listen_addresses") && !sets(line, "unix_socket_directories")) kept += line + "\n";
  // One folder, quoted: the setting is a comma-separated list.
  kept += "listen_addresses = 'localhost'\n";
  kept += "unix_socket_directories = " + core::pg::quote_literal("\"" + socket_dir().string() + "\"") + "\n";
  if (kept == *conf) return {};
  return core::files::write_atomic(file, kept, 0600);
}

core::Status secure_cluster() {
  fs::path cluster = pg_data_dir();
  if (auto placed = place_socket(); !placed) return placed;
  return core::files::write_atomic(cluster / "pg_hba.conf",
                                   "local all postgres trust\n"
                                   "local all all scram-sha-256\n"
                                   "host all all 127.0.0.1/32 scram-sha-256\n"
                                   "host all all ::1/128 scram-sha-256\n",
                                   0600);
}

core::Status start(const Context& context) {
  Log log(context);
  if (accepts(kPort)) {
    if (auto foreign = foreign_listener()) return core::fail(*foreign);
    std::error_code ec;
    if (fs::exists(socket_dir() / (".s.PGSQL." + std::to_string(kPort)), ec)) {
      log.line("Already running on port " + std::to_string(kPort));
      return {};
    }
    // Left running by an earlier version, with its socket in the cluster
    // folder, which nothing of the app reaches any more.
    log.line("Restarting Postgres with its socket in " + core::utf8_lossy(socket_dir().string()));
    if (auto stopped = stop(context); !stopped) return stopped;
  }
  log.line("Starting Postgres...");
  fs::path cluster = pg_data_dir();
  if (auto made = ensure_socket_dir(); !made) return made;
  // Without a cluster there is no setting to place; pg_ctl says what is missing.
  std::error_code missing;
  if (fs::exists(cluster / "postgresql.conf", missing))
    if (auto placed = place_socket(); !placed) return placed;
  auto ended = start_pg_ctl({"start", "-D", core::utf8_lossy(cluster.string()), "-l",
                             core::utf8_lossy((cluster / "postgres.log").string()), "-o",
                             "-p " + std::to_string(kPort), "-w", "-t", "30"});
  if (ended) {
    const auto& done = *ended;
    if (!done) return std::unexpected(done.error());
    if (!done->status.success())
      return core::fail("pg_ctl start failed:\nstdout: " + core::utf8_lossy(done->out) +
                        "\nstderr: " + core::utf8_lossy(done->err));
  }
  const std::int64_t deadline = context.clock->now_ms() + kReadyWait.count();
  while (!accepts(kPort)) {
    if (context.clock->now_ms() >= deadline)
      return core::fail("Postgres did not become ready within " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kReadyWait).count()) +
                        " seconds");
    context.sleeper->sleep_for(kReadyPoll, {});
  }
  log.line("Postgres is up on port " + std::to_string(kPort));
  return {};
}

core::Status stop(const Context& context) {
  Log log(context);
  log.line("Stopping Postgres...");
  auto done = run_pg_ctl({"stop", "-D", core::utf8_lossy(pg_data_dir().string()), "-m", "fast"}, kStopLimit);
  if (!done) return std::unexpected(done.error());
  if (done->status.success()) {
    log.line("Postgres stopped");
    return {};
  }
  std::string why = core::utf8_lossy(done->err);
  if (why.find("is not running") == std::string::npos && why.find("no server running") == std::string::npos)
    log.line("pg_ctl stop warning: " + why);
  return {};
}

}  // namespace neurovel::postgres
