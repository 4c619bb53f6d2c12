#include "sidecar-kit/sidecar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/base/files.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::sidecar {
namespace {

using namespace std::chrono_literals;
using core::testing::eventually;
using testing::StandInServer;

// The app's standard error as the sidecar writes it.
class Output {
 public:
  void add(std::string_view text) {
    std::lock_guard lock(mutex_);
    writes_.emplace_back(text);
  }
  std::vector<std::string> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::vector<std::string> starting_with(std::string_view prefix) const {
    std::vector<std::string> out;
    // Iterates over a copy, so the lock is not held while the lines are filtered and the sidecar
    // can go on writing.
    for (auto& w : writes())
      if (w.starts_with(prefix)) out.push_back(w);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }
  // Matches a whole write, line break included, and polls because the sidecar may not have written
  // it yet.
  bool has(const std::string& text) const {
    return eventually([&] { return std::ranges::count(writes(), text) > 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
};

// The 800 ms pause of a restart passes at once; back-off waits are recorded
// and each is held until the test lets it pass, or its stop is requested.
class BackoffGate final : public core::Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds delay, std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    // The length tells the two kinds of sleep apart: the back-off delays expected in these tests
    // start at 1000 ms, so none is mistaken for the restart pause.
    if (delay == 800ms) {
      ++pauses_;
      return true;
    }
    waits_.push_back(delay);
    changed_.notify_all();
    // The wait's number, counted from 1, fixed while the lock is still held. After allow(6) the
    // first six waits satisfy mine <= free_, and the seventh is held.
    const std::size_t mine = waits_.size();
    // Returns the condition's value: true once the wait is let through, false if the stop came
    // first, which tells the sidecar not to start again.
    return changed_.wait(lock, stop, [&] { return mine <= free_; });
  }
  // Raises the running total, so it frees the next wait in number, even one that has not begun or
  // has been cancelled.
  void let_one_pass() { allow(free_ + 1); }
  // The first `n` waits since the last clear() pass at once.
  void allow(std::size_t n) {
    std::lock_guard lock(mutex_);
    // Sets the total and does not add to it: allow(6) twice still frees six.
    free_ = n;
    changed_.notify_all();
  }
  // For the next sidecar: no waits seen, none free.
  void clear() {
    // Call this with no wait pending: a held wait keeps its old number and would be measured
    // against the new count.
    std::lock_guard lock(mutex_);
    waits_.clear();
    free_ = 0;
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  // Reaching n shows that the sidecar has noticed the nth death and entered its back-off, which
  // makes it a steady point to act from.
  bool waiting(std::size_t n) const {
    return eventually([&] { return waits().size() == n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  mutable std::vector<std::chrono::milliseconds> waits_;
  mutable int pauses_ = 0;
  std::size_t free_ = 0;
};

class SidecarTest : public ::testing::Test {
 protected:
  Context context(const Profile& profile = thinkrel_profile()) {
    return {.profile = &profile,
            .program_dir = server_->dir(),
            .clock = &clock_,
            .sleeper = &gate_,
            .write_error = [this](std::string_view text) { output_.add(text); },
            .database_url = [] { return std::string("postgresql://neurovel:pw@localhost:5432/neurovel"); },
            .kill_strays = [this] { ++stray_kills_; }};
  }
  void use_server(const std::string& name) { server_.emplace(name); }

  core::testing::IsolatedEnv env_;
  // Unsets PORT, so the expected 8002 and 8076 come from the profiles' defaults and not from the
  // caller's shell.
  core::testing::ScopedEnvVar no_port_{"PORT", std::nullopt};
  std::optional<StandInServer> server_{std::in_place, "thinkrel-server"};
  core::ManualClock clock_{1'000'000};
  BackoffGate gate_;
  Output output_;
  std::atomic<int> stray_kills_{0};
};

// Takes the number of the coming attempt: a server started as attempt 3 that dies quickly gives
// 8000 ms and #4.
std::string restart_line(int ms, int n) {
  return "[thinkrel] server exited, scheduling restart in " + std::to_string(ms) + "ms (attempt #" + std::to_string(n) +
         ")\n";
}

TEST_F(SidecarTest, AServerThatKeepsDyingIsRestartedWithDoublingDelaysUpToSixteenSeconds) {
  // One start and six released restarts make seven servers; the seventh death leads to a wait that
  // is held, so the counts below stay still.
  gate_.allow(6);
  server_->set_mode("exit");
  Sidecar sidecar(context());
  ASSERT_TRUE(sidecar.start_internal(0).has_value());
  ASSERT_TRUE(gate_.waiting(7));
  // The delay is 1000 ms doubled per earlier attempt and capped: attempt 4 gives 8000, attempt 5
  // gives 16000, and the later ones stay there.
  EXPECT_EQ(gate_.waits(), (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 16000ms,
                                                                    16000ms}));
  std::vector<std::string> expected;
  for (auto [ms, n] : std::vector<std::pair<int, int>>{{1000, 1}, {2000, 2}, {4000, 3}, {8000, 4}, {16000, 5},
                                                        {16000, 6}, {16000, 7}})
    expected.push_back(restart_line(ms, n));
  EXPECT_EQ(output_.starting_with("[thinkrel] server exited"), expected);
  EXPECT_EQ(output_.starting_with("[thinkrel] server sidecar started").size(), 7u);
  EXPECT_EQ(server_->pids().size(), 7u);
  // The stop cancels the seventh wait: no eighth start.
  sidecar.stop();
}

TEST_F(SidecarTest, TheUptimeDecidesWhetherTheBackOffStartsAfresh) {
  struct Case {
    // The attempt the running server counts as; the line in the log names the one after it, or #1
    // when the back-off starts afresh.
    std::uint32_t attempt;
    std::int64_t uptime_ms;
    std::string line;
  } cases[] = {
      {3, 31'000, restart_line(1000, 1)},  // 31 s or more: a steady server
      {3, 30'999, restart_line(8000, 4)},  // 30.9 s counts as a quick death
      {7, 0, restart_line(16000, 8)},
      {2, -5'000, restart_line(4000, 3)},  // a clock that went back: the attempt stands
  };
  // The server stays up until go(), which leaves room to move the clock between its start and its
  // death.
  server_->set_mode("wait");
  for (const auto& c : cases) {
    output_.clear();
    // No wait is ever freed in this test, so each back-off is held until the Sidecar leaves scope
    // at the end of the round.
    Sidecar sidecar(context());
    ASSERT_TRUE(sidecar.start_internal(c.attempt).has_value());
    // Has to come before go(), because the uptime is judged when the server ends.
    clock_.advance(c.uptime_ms);
    server_->go();
    ASSERT_TRUE(output_.has(c.line)) << c.uptime_ms;
  }
}

TEST_F(SidecarTest, AStopDuringTheBackOffCancelsTheRestart) {
  server_->set_mode("exit");
  {
    Sidecar sidecar(context());
    ASSERT_TRUE(sidecar.start_internal(0).has_value());
    // Makes sure that the stop falls within the back-off and not before the server has died.
    ASSERT_TRUE(gate_.waiting(1));
    sidecar.stop();
    sidecar.stop();  // twice is harmless
  }  // every supervisor has ended
  // Counted after the sidecar is gone, when no late restart can still add a server.
  EXPECT_EQ(server_->pids().size(), 1u);
}

TEST_F(SidecarTest, ARestartDuringTheBackOffLeavesOnlyItsOwnServer) {
  server_->set_mode("exit");
  {
    Sidecar sidecar(context());
    ASSERT_TRUE(sidecar.start_internal(0).has_value());
    ASSERT_TRUE(gate_.waiting(1));
    // Set before the restart, so the replacement stays up while the first server was made to exit.
    server_->set_mode("hang");
    ASSERT_TRUE(sidecar.restart().has_value());
    // The cancelled back-off would start a second one if it went on.
    gate_.let_one_pass();
    const pid_t restarted = *sidecar.pid();
    // Comparing the whole list checks the number and the identity at once: one server alive, and
    // it is the one the sidecar knows.
    EXPECT_TRUE(eventually([&] { return server_->alive() == std::vector<pid_t>{restarted}; }));
  }
  // The server that exited and the restarted one; a third would be the cancelled back-off's.
  EXPECT_EQ(server_->pids().size(), 2u);
}

TEST_F(SidecarTest, ARestartKillsTheRunningServerWhoseSupervisorEndsSilently) {
  Sidecar sidecar(context());
  ASSERT_TRUE(sidecar.start_internal(0).has_value());
  ASSERT_TRUE(eventually([&] { return server_->alive().size() == 1; }));
  // Remembered before the restart, since the pid is what tells the old server from the new one.
  const pid_t first = server_->pids()[0];
  ASSERT_TRUE(sidecar.restart().has_value());
  ASSERT_TRUE(core::testing::dies(first));
  ASSERT_TRUE(eventually([&] { return server_->alive().size() == 1; }));
  EXPECT_NE(server_->alive()[0], first);
  // A server killed by a restart is not treated as a crash: no exit is reported and no back-off
  // begins.
  EXPECT_TRUE(output_.starting_with("[thinkrel] server exited").empty());
  EXPECT_TRUE(gate_.waits().empty());
}

TEST_F(SidecarTest, RestartsAndStopsRacingLeaveExactlyOneServer) {
  // More than the test could use up, so no back-off holds up a round.
  gate_.allow(1'000'000);
  Sidecar sidecar(context());
  for (int round = 0; round < 50; ++round) {
    // The three threads are joined at the end of each round, so the calls race within a round but
    // do not spill into the next.
    std::jthread a([&] { (void)sidecar.restart(); });
    std::jthread b([&] { (void)sidecar.restart(); });
    std::jthread c([&] { sidecar.stop(); });
  }
  // The last call of a round may have been the stop, so one more restart, with nothing racing it,
  // settles that a server should be running.
  ASSERT_TRUE(sidecar.restart().has_value());
  const pid_t last = *sidecar.pid();
  EXPECT_TRUE(eventually([&] { return server_->alive() == std::vector<pid_t>{last}; }))
      << server_->alive().size() << " alive";
}

TEST_F(SidecarTest, TheServersOutputIsEchoedByTheProfilesRule) {
  struct Case {
    const Profile* profile;
    // Sorted because the two streams are independent, and the order in which their lines arrive is
    // not fixed.
    std::vector<std::string> echoed;  // sorted
  } cases[] = {
      // Both streams as received, the line that is not UTF-8 dropped, no line break added.
      {&thinkrel_profile(),
       {"[thinkrel-server] err line\n", "[thinkrel-server] no newline", "[thinkrel-server] out line\n"}},
      // Standard error only, with replacement characters and a line break after each line.
      {&neurovel_profile(), {"[neurovel] bad \xEF\xBF\xBD\xEF\xBF\xBD\n\n", "[neurovel] err line\n\n"}},
  };
  for (const auto& c : cases) {
    use_server(c.profile->server_program);
    server_->set_mode("output");
    output_.clear();
    // The waits of the previous profile must not count, or waiting(1) below would be satisfied
    // before the new server has ended.
    gate_.clear();
    Sidecar sidecar(context(*c.profile));
    ASSERT_TRUE(sidecar.start_internal(0).has_value());
    ASSERT_TRUE(gate_.waiting(1));
    auto echoed = output_.starting_with(c.profile->echo_prefix);
    // Neurovel's own messages begin with the same "[neurovel]" as its echoed lines, so the
    // termination and restart notices are taken out before comparing.
    std::erase_if(echoed, [](const std::string& w) {
      return w.find("terminated") != std::string::npos || w.find("scheduling") != std::string::npos;
    });
    std::ranges::sort(echoed);
    EXPECT_EQ(echoed, c.echoed) << c.profile->app;
  }
}

TEST_F(SidecarTest, NeurovelReportsEveryTerminationAndStartsWithoutStrays) {
  use_server("neurovel-server");
  server_->set_mode("exit");
  Sidecar sidecar(context(neurovel_profile()));
  // start() clears strays before launching, unlike the start_internal() used elsewhere, and
  // restart() does so again, hence the counts 1 and 2.
  ASSERT_TRUE(sidecar.start().has_value());
  EXPECT_EQ(stray_kills_, 1);
  ASSERT_TRUE(gate_.waiting(1));
  EXPECT_EQ(output_.writes(), (std::vector<std::string>{"[neurovel] server process terminated (exit code: 3)\n",
                                                         "[neurovel] scheduling auto-restart in 1000ms (attempt #1)\n"}));
  server_->set_mode("hang");
  ASSERT_TRUE(sidecar.restart().has_value());
  EXPECT_EQ(stray_kills_, 2);
  ASSERT_TRUE(eventually([&] { return server_->alive().size() == 1; }));
  sidecar.stop();
  // Also when the stop asked for it; a kill has no exit code.
  EXPECT_TRUE(output_.has("[neurovel] server process terminated (exit code: -1)\n"));
}

TEST_F(SidecarTest, AFailedStartIsTheSystemsTextAndAFailedRestartEndsTheTries) {
  server_->set_mode("exit");
  Sidecar sidecar(context());
  ASSERT_TRUE(sidecar.start_internal(0).has_value());
  ASSERT_TRUE(gate_.waiting(1));
  // Removed while the back-off is held, so the automatic restart is certain to find no program.
  server_->remove_program();
  gate_.let_one_pass();
  EXPECT_TRUE(output_.has("[thinkrel] auto-restart failed: No such file or directory (os error 2)\n"));
  // An explicit restart hands the same system error to its caller, where the automatic one could
  // only write it out.
  auto again = sidecar.restart();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "No such file or directory (os error 2)");
  // Still the first wait alone: a restart that cannot launch the program does not schedule
  // another.
  EXPECT_EQ(gate_.waits().size(), 1u);
}

// The variables of the profile's table as the server saw them, in order.
std::vector<std::string> table_of(const StandInServer& server, pid_t pid, const Profile& profile) {
  std::vector<std::string> out;
  // Walks the environment as the server noted it, so the result keeps that order and a comparison
  // checks the order as well as the values. Variables outside the table are ignored.
  for (const auto& line : server.environment_of(pid))
    for (const auto& [name, _] : profile.server_environment)
      if (line.starts_with(name + "=")) out.push_back(line);
  return out;
}

TEST_F(SidecarTest, TheServersEnvironmentFollowsTheProfilesTable) {
  const auto data = env_.data_home().string();
  const auto tls = data + "/com.thinkrel.app/tls/";
  const auto hub_file = env_.data_home() / "pellmoor/tls/client_config.json";
  // Not a real certificate: the sidecar is expected to copy the text unchanged, and that is all
  // the test compares.
  const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  struct Case {
    std::string name;
    const Profile* profile;
    std::function<void()> arrange;
    std::vector<std::string> expected;
    std::string stored_cert;  // where the detected hub's certificate must be
  } cases[] = {
      {"nothing configured", &thinkrel_profile(), [] {},
       {"PYTHONIOENCODING=utf-8", "PORT=8002", "TLS_CERT_FILE=" + tls + "server.crt",
        "TLS_KEY_FILE=" + tls + "server.key", "THINKREL_BEARER_TOKEN=", "THINKREL_NO_BROWSER=1",
        "THINKREL_CLIENT_CONFIG_PATH=" + tls + "client_config.json", "PELLMOOR_HOST=", "PELLMOOR_CERT_PATH=",
        "PELLMOOR_TOKEN="}},
      {"configured hub and port", &thinkrel_profile(),
       [&] {
         // A hub is configured here but no certificate path, and no hub file exists to supply one,
         // so PELLMOOR_CERT_PATH stays empty.
         ASSERT_TRUE(config::write_config(thinkrel_profile(), {{"port", 8100}, {"pellmoor_host", "10.1.2.3"},
                                                               {"pellmoor_token", "hubtoken"}}));
         ASSERT_TRUE(core::files::create_private_dir(tls));
         // The file ends in a line break, which must not reach THINKREL_BEARER_TOKEN.
         ASSERT_TRUE(core::files::write_secret_file(tls + "token", "0123abcd\n"));
       },
       {"PYTHONIOENCODING=utf-8", "PORT=8100", "TLS_CERT_FILE=" + tls + "server.crt",
        "TLS_KEY_FILE=" + tls + "server.key", "THINKREL_BEARER_TOKEN=0123abcd", "THINKREL_NO_BROWSER=1",
        "THINKREL_CLIENT_CONFIG_PATH=" + tls + "client_config.json", "PELLMOOR_HOST=10.1.2.3", "PELLMOOR_CERT_PATH=",
        "PELLMOOR_TOKEN=hubtoken"}},
      {"detected hub", &thinkrel_profile(),
       [&] {
         // With no hub in the config, host, token and certificate all come from the hub's own
         // client config; the certificate is stored as a file because the server is given a path.
         ASSERT_TRUE(core::files::create_dirs(hub_file.parent_path()));
         ASSERT_TRUE(core::files::write_secret_file(
             hub_file, core::json::compact(core::json::Json{{"host", "127.0.0.1"}, {"cert_pem", pem}, {"token", "t"}})));
       },
       {"PYTHONIOENCODING=utf-8", "PORT=8002", "TLS_CERT_FILE=" + tls + "server.crt",
        "TLS_KEY_FILE=" + tls + "server.key", "THINKREL_BEARER_TOKEN=", "THINKREL_NO_BROWSER=1",
        "THINKREL_CLIENT_CONFIG_PATH=" + tls + "client_config.json", "PELLMOOR_HOST=127.0.0.1",
        "PELLMOOR_CERT_PATH=" + tls + "pellmoor.crt", "PELLMOOR_TOKEN=t"},
       tls + "pellmoor.crt"},
      {"configured hub without a certificate path: the hub's own", &thinkrel_profile(),
       [&] {
         // The configured host and token win over those in the hub's file; the empty path is
         // filled with the certificate found there, even though the hosts differ.
         ASSERT_TRUE(config::write_config(thinkrel_profile(), {{"pellmoor_host", "10.1.2.3"},
                                                               {"pellmoor_cert_path", ""},
                                                               {"pellmoor_token", "hubtoken"}}));
         ASSERT_TRUE(core::files::create_dirs(hub_file.parent_path()));
         ASSERT_TRUE(core::files::write_secret_file(
             hub_file, core::json::compact(core::json::Json{{"host", "127.0.0.1"}, {"cert_pem", pem}, {"token", "t"}})));
       },
       {"PYTHONIOENCODING=utf-8", "PORT=8002", "TLS_CERT_FILE=" + tls + "server.crt",
        "TLS_KEY_FILE=" + tls + "server.key", "THINKREL_BEARER_TOKEN=", "THINKREL_NO_BROWSER=1",
        "THINKREL_CLIENT_CONFIG_PATH=" + tls + "client_config.json", "PELLMOOR_HOST=10.1.2.3",
        "PELLMOOR_CERT_PATH=" + tls + "pellmoor.crt", "PELLMOOR_TOKEN=hubtoken"},
       tls + "pellmoor.crt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case stored, such as port 8100 and the token, before this case
    // arranges its own.
    std::filesystem::remove_all(env_.data_home());
    c.arrange();
    server_->set_mode("env");
    Sidecar sidecar(context(*c.profile));
    ASSERT_TRUE(sidecar.start_internal(0).has_value());
    const pid_t pid = *sidecar.pid();
    // The server is running before it has noted its environment, so the comparison has to wait for
    // it.
    ASSERT_TRUE(eventually([&] { return !server_->environment_of(pid).empty(); }));
    EXPECT_EQ(table_of(*server_, pid, *c.profile), c.expected);
    // Cases that expect no stored certificate leave this path empty.
    if (!c.stored_cert.empty()) {
      EXPECT_EQ(core::files::read_file(c.stored_cert).value_or(""), pem);
      // Kept as the re-import keeps it, for its owner alone.
      EXPECT_EQ(core::testing::file_mode(c.stored_cert), 0600u);
    }
  }
}

TEST_F(SidecarTest, NeurovelsServerGetsItsOwnTable) {
  use_server("neurovel-server");
  // DATA_DIR is expected under the home directory, while the TLS files lie under the data home, so
  // the two roots are kept apart.
  const auto home = env_.home().string();
  const auto tls = env_.data_home().string() + "/com.neurovel.app/tls/";
  server_->set_mode("env");
  Sidecar sidecar(context(neurovel_profile()));
  ASSERT_TRUE(sidecar.start_internal(0).has_value());
  const pid_t pid = *sidecar.pid();
  ASSERT_TRUE(eventually([&] { return !server_->environment_of(pid).empty(); }));
  // Variables without a value are still passed, as empty strings: no credentials were made here,
  // so the bearer token is empty, and so are the settings of both hubs. DATABASE_URL is what the
  // fixture's callback returned, unchanged.
  EXPECT_EQ(table_of(*server_, pid, neurovel_profile()),
            (std::vector<std::string>{"PYTHONIOENCODING=utf-8", "HF_ENDPOINT=https://huggingface.co",
                                      "NEUROVEL_CLIENT_CONFIG_PATH=" + tls + "client_config.json", "PORT=8076",
                                      "DB_BACKEND=postgres",
                                      "DATABASE_URL=postgresql://neurovel:pw@localhost:5432/neurovel",
                                      "EMBEDDING_BACKEND=fastembed", "DATA_DIR=" + home + "/Neurovel",
                                      "TLS_CERT_FILE=" + tls + "server.crt", "TLS_KEY_FILE=" + tls + "server.key",
                                      "NEUROVEL_BEARER_TOKEN=", "GRAPHWICK_HOST=", "GRAPHWICK_CERT_PATH=",
                                      "GRAPHWICK_TOKEN=", "PELLMOOR_HOST=", "PELLMOOR_CERT_PATH=", "PELLMOOR_TOKEN="}));
}

}  // namespace
}  // namespace sidecar_kit::sidecar
