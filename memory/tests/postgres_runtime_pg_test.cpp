// The runtime's arguments, environment and texts with a recording pg_ctl in
// place of the installation's, in a private network namespace so that port
// 5432 is the test's alone.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "core/base/unique_fd.hpp"
#include "core/proc/process.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::testing::ScopedEnvVar;

// Entered once, before any case runs, because start() reacts to whatever listens on port 5432: a
// PostgreSQL on the host would change what the cases see.
class Namespace : public ::testing::Environment {
 public:
  void SetUp() override {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
  }
};
const auto* const kNamespace = ::testing::AddGlobalTestEnvironment(new Namespace);

// Advances the clock by every wait instead of waiting.
class ClockSleeper : public core::Sleeper {
 public:
  explicit ClockSleeper(core::ManualClock& clock) : clock_(clock) {}
  // The time limit in start() can only run out if time moves, so each sleep advances the clock by
  // its full length. The counter is mutable because the method is const.
  bool sleep_for(std::chrono::milliseconds delay, std::stop_token) const override {
    ++sleeps;
    clock_.advance(delay.count());
    return true;
  }
  mutable int sleeps = 0;

 private:
  core::ManualClock& clock_;
};

// Something listening on 127.0.0.1:5432 for as long as it lives.
class Listener {
 public:
  // The socket is closed with the object, which frees the port. No connection is ever accepted,
  // but the kernel completes the handshake for those waiting in the backlog, so a probe of the
  // port succeeds.
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    int on = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(postgres::kPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when both calls succeed. The case asserts it, as it would otherwise test a port
    // with nobody on it.
    bound = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_.get(), 8) == 0;
  }
  bool bound = false;

 private:
  core::UniqueFd fd_;
};

class PostgresRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the name shows up any place where a path is split into words instead of being
    // passed as one argument.
    data_ = env_.root() / "neurovel data";
    ASSERT_TRUE(config::update([&](core::json::Json& c) { c["data_dir"] = data_.string(); }));
    // Clock and sleeper belong together: with a manual clock and a real sleeper, a loop that waits
    // for a deadline would never reach it.
    context_.clock = &clock_;
    context_.sleeper = &sleeper_;
    context_.write_error = [this](std::string_view line) { lines_.emplace_back(line); };
  }

  // A pg_ctl that records its arguments and environment, then answers with
  // the given outputs and status.
  void recording_pg_ctl(const std::string& out, const std::string& err, int status) {
    fs::path bin = postgres::pg_base_dir() / "bin";
    fs::create_directories(bin);
    // The calls file is emptied at the start of each run, so it holds the arguments of the last
    // call only, one per line. The texts are placed between single quotes in the script, so
    // neither may contain a single quote itself.
    std::string script = "#!/bin/sh\n: > \"$0.calls\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.calls\"; done\n"
                         "printf 'PGDATA=%s\\nPGSHAREDIR=%s\\nLD_LIBRARY_PATH=%s\\n' \"$PGDATA\" \"$PGSHAREDIR\" "
                         "\"$LD_LIBRARY_PATH\" > \"$0.env\"\n"
                         "printf '%s' '" + out + "'\nprintf '%s' '" + err + "' >&2\nexit " + std::to_string(status) + "\n";
    ASSERT_TRUE(core::files::write_atomic(bin / "pg_ctl", script, 0755));
  }
  // Gives an empty list when the file does not exist, which is how a case can tell that pg_ctl was
  // never run.
  std::vector<std::string> pg_ctl_args() {
    std::vector<std::string> args;
    std::ifstream in(postgres::pg_base_dir() / "bin" / "pg_ctl.calls");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  core::testing::IsolatedEnv env_;
  fs::path data_;
  core::ManualClock clock_{1'000'000};
  // Holds a reference to clock_, so it must be declared after it.
  ClockSleeper sleeper_{clock_};
  postgres::Context context_;
  std::vector<std::string> lines_;
};

TEST_F(PostgresRuntime, PathsFollowTheDataDirectorySetting) {
  EXPECT_EQ(postgres::pg_base_dir(), data_ / "postgres_bin" / "postgres-x86_64-linux-gnu");
  EXPECT_EQ(postgres::pg_data_dir(), data_ / "postgres_data");
  // The paths are worked out on each call: the very next one follows the new setting, without a
  // restart or a reload.
  ASSERT_TRUE(config::update([&](core::json::Json& c) { c["data_dir"] = "/elsewhere"; }));
  EXPECT_EQ(postgres::pg_base_dir(), fs::path("/elsewhere/postgres_bin/postgres-x86_64-linux-gnu"));
}

TEST_F(PostgresRuntime, CommandEnvironmentPutsTheInstallationsLibrariesFirst) {
  const std::string lib = (postgres::pg_base_dir() / "lib").string();
  struct Case {
    std::optional<std::string> inherited;
    std::string expected;
  };
  // Unset and empty both give the folder alone, without a trailing colon, because the loader reads
  // an empty entry as the current directory. An inherited list goes after the app's folder. The
  // last value is not valid UTF-8 and is left out entirely.
  for (const auto& c : std::vector<Case>{{std::nullopt, lib},
                                         {"", lib},
                                         {"/opt/a:/opt/b", lib + ":/opt/a:/opt/b"},
                                         {"/opt/\xff", lib}}) {
    ScopedEnvVar inherited("LD_LIBRARY_PATH", c.inherited);
    auto command = postgres::pg_command("psql");
    EXPECT_EQ(command.argv, std::vector<std::string>{(postgres::pg_base_dir() / "bin" / "psql").string()});
    using Env = std::vector<std::pair<std::string, std::string>>;
    // Compared as a list of pairs, so the order of the three variables counts as well as their
    // values.
    EXPECT_EQ(command.env_add, (Env{{"PGDATA", (data_ / "postgres_data").string()},
                                    {"PGSHAREDIR", (postgres::pg_base_dir() / "share" / "postgresql").string()},
                                    {"LD_LIBRARY_PATH", c.expected}}))
        << c.inherited.value_or("(unset)");
  }
}

TEST_F(PostgresRuntime, StopTexts) {
  struct Case {
    int status;
    std::string err;
    std::vector<std::string> lines;
  };
  const std::string first = "[postgres] Stopping Postgres...\n";
  // A pg_ctl that fails because no server runs is passed over without a word; other text becomes a
  // warning. The stop succeeds in all four cases. The warning ends in two newlines, one from
  // pg_ctl's text and one from the line itself.
  for (const auto& c : std::vector<Case>{
           {0, "", {first, "[postgres] Postgres stopped\n"}},
           {1, "pg_ctl: PID file does not exist\nIs server running?\nno server running\n", {first}},
           {1, "pg_ctl: server is not running\n", {first}},
           {1, "pg_ctl: could not send stop signal\n",
            {first, "[postgres] pg_ctl stop warning: pg_ctl: could not send stop signal\n\n"}},
       }) {
    lines_.clear();
    recording_pg_ctl("", c.err, c.status);
    EXPECT_TRUE(postgres::stop(context_)) << c.err;
    EXPECT_EQ(lines_, c.lines) << c.err;
    // The fast mode ends open sessions instead of waiting for the clients to leave, so a connected
    // client cannot hold up the stop.
    EXPECT_EQ(pg_ctl_args(), (std::vector<std::string>{"stop", "-D", (data_ / "postgres_data").string(), "-m", "fast"}));
  }
}

TEST_F(PostgresRuntime, StartRunsPgCtlThenGivesUpAfterFifteenSecondsOfPolling) {
  // This pg_ctl reports success but starts nothing, so the port stays closed and start() has to
  // poll until its own limit: 50 sleeps of 300 ms are 15,000 ms on the manual clock.
  recording_pg_ctl("waiting", "", 0);
  auto started = postgres::start(context_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "Postgres did not become ready within 15 seconds");
  EXPECT_EQ(sleeper_.sleeps, 50);  // every 300 ms, the first try at once
  const std::string cluster = (data_ / "postgres_data").string();
  // "-p 5432" is a single argument, since pg_ctl hands the value of -o on to the server as its
  // options.
  EXPECT_EQ(pg_ctl_args(), (std::vector<std::string>{"start", "-D", cluster, "-l", cluster + "/postgres.log", "-o",
                                                     "-p 5432", "-w", "-t", "30"}));
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Starting Postgres...\n"});
  auto env = core::files::read_file(postgres::pg_base_dir() / "bin" / "pg_ctl.env");
  ASSERT_TRUE(env);
  EXPECT_NE(env->find("PGDATA=" + cluster + "\n"), std::string::npos) << *env;
}

TEST_F(PostgresRuntime, FailedPgCtlStartCarriesBothOutputs) {
  recording_pg_ctl("waiting for server", "could not start server", 1);
  auto started = postgres::start(context_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(),
            "pg_ctl start failed:\nstdout: waiting for server\nstderr: could not start server");
  // No sleep at all: once pg_ctl has failed, there is no server to poll for.
  EXPECT_EQ(sleeper_.sleeps, 0);
}

TEST_F(PostgresRuntime, MissingInstallationFailsWithTheSystemsError) {
  auto started = postgres::start(context_);
  ASSERT_FALSE(started);
  // The system's reason is looked for in the whole chain of the error, not only in its outermost
  // message.
  EXPECT_NE(started.error().chain().find("No such file"), std::string::npos) << started.error().chain();
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Starting Postgres...\n"});
  // A stop fails when pg_ctl cannot be run at all, unlike a pg_ctl that runs and exits with 1,
  // which StopTexts shows to be a success.
  EXPECT_FALSE(postgres::stop(context_));
}

TEST_F(PostgresRuntime, ListenerOnThePortIsAdoptedOnlyWhenItIsTheAppsOwnCluster) {
  recording_pg_ctl("", "", 0);
  Listener other;
  ASSERT_TRUE(other.bound);
  // The port is taken and the cluster folder holds no postmaster.pid, so the listener counts as
  // foreign: the start fails before it prints a line.
  auto refused = postgres::start(context_);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("5432"), std::string::npos) << refused.error().message();
  EXPECT_TRUE(lines_.empty());

  // postmaster.pid naming a live server process of this user.
  const fs::path server = env_.root() / "postgres";
  // A copy of sleep under the name postgres gives a live process that passes for a server without
  // running one. The test's own pid, used further down, is just as alive but is refused.
  fs::copy_file("/bin/sleep", server);
  auto running = core::proc::Process::start({.argv = {server.string(), "30"}});
  ASSERT_TRUE(running);
  fs::create_directories(postgres::pg_data_dir());
  // Writes the two lines that matter here, the pid and then the data directory, in the order of
  // PostgreSQL's own file.
  auto names = [&](pid_t pid) {
    return core::files::write_atomic(postgres::pg_data_dir() / "postmaster.pid",
                                     std::to_string(pid) + "\n" + postgres::pg_data_dir().string() + "\n", 0600);
  };
  ASSERT_TRUE(names(running->pid()));
  ASSERT_TRUE(postgres::ensure_socket_dir());
  // An empty regular file is enough, as only its presence in the app's socket folder counts here.
  // A server of the app without it there would be restarted instead of adopted.
  ASSERT_TRUE(core::files::write_atomic(postgres::socket_dir() / ".s.PGSQL.5432", "", 0600));
  EXPECT_TRUE(postgres::start(context_));
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Already running on port 5432\n"});
  // Adopting the server must not run pg_ctl: the recording script has left no calls file since the
  // case began.
  EXPECT_TRUE(pg_ctl_args().empty());

  // A live process of this user that is no server: a stale file's pid reused.
  ASSERT_TRUE(names(::getpid()));
  EXPECT_FALSE(postgres::start(context_));

  // Nor is a pid that has ended.
  ASSERT_TRUE(names(999999));
  EXPECT_FALSE(postgres::start(context_));
}

}  // namespace
}  // namespace neurovel
