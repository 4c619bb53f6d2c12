// The health checks against real peers: TLS servers that answer, fail,
// stall or are missing, the hub's own audit channel, and a process found by
// name; then the poller thread that repeats them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "hub/app/agent_ports.hpp"
#include "hub/app/health_poller.hpp"
#include "core/testing/eventually.hpp"
#include "outgoing_fixture.hpp"
#include "tests/fakes/endless_peer.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

constexpr std::int64_t kStart = 1'800'000'000'000;

TEST(TerminalStreamVerdict, NewestWholeTerminalTimestampDecides) {
  const Verdict active{"healthy", "active"}, idle{"idle", "idle"}, none{"unhealthy", "no stream"};
  auto row = [](std::string type, Json timestamp) {
    return Json{{"event_type", std::move(type)}, {"timestamp", std::move(timestamp)}};
  };
  auto rows = [](std::initializer_list<Json> list) { return std::optional(core::json::compact(Json(list))); };
  struct Case {
    std::string name;
    std::optional<std::string> body;
    Verdict expected;
  } cases[] = {
      {"request failed", std::nullopt, none},
      {"not JSON", "<html>", none},
      {"a refusal's object", R"({"error":"Unauthorized"})", none},
      {"no rows", "[]", none},
      {"no terminal event", rows({row("hook.Stop", kStart)}), none},
      {"10 000 ms old", rows({row("tui.input", kStart - 10'000)}), active},
      {"29 999 ms old", rows({row("tui.input", kStart - 29'999)}), active},
      {"30 000 ms old", rows({row("tui.output", kStart - 30'000)}), idle},
      {"from the future", rows({row("tui.input", kStart + 5'000)}), active},
      {"the newest of several, in any order",
       rows({row("tui.a", kStart - 60'000), row("tui.b", kStart - 1'000), row("tui.c", kStart - 40'000)}), active},
      {"a newer other event does not count", rows({row("hook.Stop", kStart), row("tui.a", kStart - 30'000)}), idle},
      {"fractional newest: the older whole one decides",
       rows({row("tui.a", static_cast<double>(kStart) - 1'000.5), row("tui.b", kStart - 40'000)}), idle},
      {"a whole number written with a fraction is skipped", rows({row("tui.a", static_cast<double>(kStart))}), none},
      {"timestamp as text", rows({row("tui.a", std::to_string(kStart))}), none},
      {"past the signed range", rows({row("tui.a", std::numeric_limits<std::uint64_t>::max())}), none},
      {"most negative timestamp", rows({row("tui.a", std::numeric_limits<std::int64_t>::min())}), idle},
      {"type that is not text", rows({row("tui.a", kStart), Json{{"event_type", 7}, {"timestamp", kStart}}}), active},
      {"rows without the members, and not objects",
       rows({Json{{"timestamp", kStart}}, Json{{"event_type", "tui.a"}}, Json(3), row("tui.b", kStart - 31'000)}),
       idle},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_stream_verdict(c.body, kStart), c.expected) << c.name;
}

// A loopback port with a socket bound to it: listening but never accepting
// (a peer that never answers), or not listening at all (connection refused).
class HeldPort {
 public:
  explicit HeldPort(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        (listening && ::listen(fd_, 16) != 0) || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      ADD_FAILURE() << "could not hold a loopback port";
    port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// A copy of `sleep` under `name`, running, so pgrep finds a process of that name.
class NamedProcess {
 public:
  NamedProcess(const std::filesystem::path& dir, const std::string& name) {
    auto sleep = core::proc::which("sleep");
    EXPECT_TRUE(sleep);
    if (!sleep) return;
    const auto copy = dir / name;
    std::error_code copied;
    std::filesystem::copy_file(*sleep, copy, copied);
    EXPECT_FALSE(copied) << copied.message();
    auto started = core::proc::Process::start({.argv = {copy.string(), "60"}});
    EXPECT_TRUE(started) << (started ? "" : started.error().chain());
    if (started) process_.emplace(std::move(*started));
  }

 private:
  std::optional<core::proc::Process> process_;  // killed with its group at the end
};

std::unique_ptr<fakes::FakePeer> https_peer(std::vector<fakes::FakeRoute> routes) {
  return server::testing::fake(std::move(routes), fakes::Scheme::https);
}

class HealthChecks : public server::testing::HubTest {
 protected:
  // A name no other process of the machine has, for both branches of the process check.
  const std::string process_name = "claudet" + std::to_string(::getpid());

  HealthOptions options() {
    return {.data_dir = dir,
            .audit_port = ports.audit,
            .process_pattern = process_name,
            // Short, yet far above what a loopback exchange takes on a loaded machine.
            .request_limit = 1500ms,
            .interval = 50ms,
            .clock = &clock};
  }

  void set_ports(const Json& agent_ports) {
    const Json settings = {{"agent_ports", agent_ports}};
    ASSERT_TRUE(core::files::write_atomic(dir / "settings.json", core::json::compact(settings), 0644));
  }

  std::map<std::string, Verdict> round(const std::string& token, const std::string& cert,
                                       std::optional<HealthOptions> with = std::nullopt) {
    auto probes = HealthProbes::create(token, cert, with ? *with : options());
    EXPECT_TRUE(probes) << (probes ? "" : probes.error().chain());
    if (!probes) return {};
    return probes->run(std::stop_token()).value_or(std::map<std::string, Verdict>{});
  }
  std::map<std::string, Verdict> round() { return round(tls.audit_token, tls.cert_pem); }

  // An audit record from the canvas's terminals, stored with `timestamp`.
  void store_terminal_event(std::int64_t timestamp) {
    core::net::HttpRequest req{.method = "POST", .url = url("/audit/events", ports.audit)};
    req.bearer(tls.audit_token)
        .json({{"source_app", "Tessaly"}, {"event_type", "tui.input"}, {"payload", Json::object()},
               {"timestamp", timestamp}});
    auto stored = client->send(req);
    ASSERT_TRUE(stored) << stored.error().chain();
    ASSERT_TRUE(stored->ok()) << stored->status << " " << stored->body;
  }

  core::ManualClock clock{kStart};
};

TEST_F(HealthChecks, OneRoundGivesEveryRowAVerdict) {
  auto healthy = https_peer({{.method = "GET", .path = "/health", .body = "ok"}});
  auto failing = https_peer({{.method = "GET", .path = "/health", .status = 500, .body = "broken"}});
  ASSERT_TRUE(healthy && failing);
  HeldPort refusing(false), stalling(true);
  // Thinkrel is left out of the map: it is probed on its usual port.
  set_ports({{"Neurovel", healthy->port()},
             {"Tessaly", failing->port()},
             {"Murmelle", refusing.port()},
             {"Lockmere", stalling.port()},
             {"Other", healthy->port()}});
  store_terminal_event(kStart - 10'000);
  core::testing::TempDir bin;
  NamedProcess claude(bin.path(), "CLAUDET" + std::to_string(::getpid()));  // another letter case

  const auto began = std::chrono::steady_clock::now();
  auto results = round();
  // The stalled peer costs one request limit, not a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);

  auto port = [](std::uint16_t p) { return ":" + std::to_string(p); };
  ASSERT_TRUE(results.contains("Thinkrel"));
  EXPECT_TRUE(results["Thinkrel"].detail.ends_with(" :8002")) << results["Thinkrel"].detail;
  results.erase("Thinkrel");  // its status depends on what this machine runs on 8002
  const std::map<std::string, Verdict> expected = {
      {"Neurovel", {"healthy", "online " + port(healthy->port())}},
      {"Tessaly", {"healthy", "online " + port(failing->port())}},
      {"Murmelle", {"unhealthy", "offline " + port(refusing.port())}},
      {"Lockmere", {"unhealthy", "offline " + port(stalling.port())}},
      {"Claude Code", {"healthy", "running"}},
      {"Termvale", {"healthy", "active"}},
  };
  EXPECT_EQ(results, expected);
  // The probes carry no credentials of the hub's.
  for (const auto& peer : {healthy.get(), failing.get()}) {
    auto seen = peer->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/health");
    EXPECT_EQ(seen[0].header("authorization"), nullptr);
  }
}

TEST_F(HealthChecks, AuditChannelAndProcessVerdicts) {
  HeldPort refusing(false);
  Json all_refused = Json::object();
  for (const auto& [name, fixed] : kAgentPorts) all_refused[std::string(name)] = refusing.port();
  set_ports(all_refused);
  store_terminal_event(kStart - 30'000);
  // A server with another certificate on the audit port, which would report an active stream.
  auto impostor = https_peer({{.method = "GET",
                               .path = "/audit/recent",
                               .body = core::json::compact(Json::array(
                                   {{{"event_type", "tui.input"}, {"timestamp", kStart}}}))}});
  ASSERT_TRUE(impostor);
  struct Case {
    std::string name;
    std::string token;
    std::uint16_t audit_port;
    Verdict termvale;
  } cases[] = {
      {"the hub's own channel", tls.audit_token, ports.audit, {"idle", "idle"}},
      {"a wrong token", "0123456789abcdef0123456789abcdef", ports.audit, {"unhealthy", "no stream"}},
      {"another certificate", tls.audit_token, impostor->port(), {"unhealthy", "no stream"}},
      {"nothing listening", tls.audit_token, refusing.port(), {"unhealthy", "no stream"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ports.audit = c.audit_port;
    auto results = round(c.token, tls.cert_pem);
    EXPECT_EQ(results["Termvale"], c.termvale);
    // No process has this test's name.
    EXPECT_EQ(results["Claude Code"], (Verdict{"unhealthy", "not found"}));
  }
  // The token never reached the impostor: its handshake already failed.
  EXPECT_TRUE(impostor->requests().empty());
}

TEST_F(HealthChecks, AnApplicationThatNeverStopsAnsweringIsReadOnlyAFewKibAndCountsAsOffline) {
  fakes::EndlessPeer endless(fakes::Endless::body);
  set_ports({{"Neurovel", endless.port()}});
  // A long limit, so that a probe without a cap would take far more.
  auto options = this->options();
  options.request_limit = 10s;
  auto results = round(tls.audit_token, tls.cert_pem, options);
  EXPECT_EQ(results["Neurovel"], (Verdict{"unhealthy", "offline :" + std::to_string(endless.port())}));
  // The probe broke the connection off at its cap: the peer got out what
  // the sockets' buffers hold, not what it sends in the request limit
  // (hundreds of MB).
  EXPECT_TRUE(core::testing::eventually([&] { return endless.connections().open == 0; }));
  EXPECT_EQ(endless.connections().accepted, 1);
  EXPECT_LT(endless.connections().max_sent, 32ll << 20);
}

TEST_F(HealthChecks, PollerRepeatsRoundsWithTheCurrentSettingsAndStopsAtOnce) {
  auto healthy = https_peer({{.method = "GET", .path = "/health"}});
  ASSERT_TRUE(healthy);
  HeldPort refusing(false);
  set_ports({{"Neurovel", refusing.port()}});
  auto state = std::make_shared<HealthState>();
  auto neurovel = [&] {
    for (const auto& row : state->rows())
      if (row.name == "Neurovel") return row.detail;
    return std::string();
  };
  auto wait_for = [&](const std::string& detail) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (neurovel() != detail && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return neurovel();
  };

  auto poller = HealthPoller::start(state, tls.audit_token, tls.cert_pem, options());
  ASSERT_TRUE(poller) << poller.error().chain();
  EXPECT_EQ(wait_for("offline :" + std::to_string(refusing.port())), "offline :" + std::to_string(refusing.port()));
  for (const auto& row : state->rows()) EXPECT_NE(row.status, "unknown") << row.name;
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named = named || comm == "health-poller";
  }
  EXPECT_TRUE(named);

  // A later round reads the port the settings give now.
  set_ports({{"Neurovel", healthy->port()}});
  EXPECT_EQ(wait_for("online :" + std::to_string(healthy->port())), "online :" + std::to_string(healthy->port()));

  // Destroying the poller wakes it from a pause it would otherwise sit out.
  auto slow = options();
  slow.interval = std::chrono::hours(1);
  auto rested = std::make_shared<HealthState>();
  auto resting = HealthPoller::start(rested, tls.audit_token, tls.cert_pem, slow);
  ASSERT_TRUE(resting);
  const auto round_end = std::chrono::steady_clock::now() + 30s;
  while (rested->rows().front().status == "unknown" && std::chrono::steady_clock::now() < round_end)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(rested->rows().front().status, "unknown");
  const auto began = std::chrono::steady_clock::now();
  resting->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

}  // namespace
}  // namespace pellmoor::commands
