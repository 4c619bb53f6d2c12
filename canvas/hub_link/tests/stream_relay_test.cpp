// The stream relay against the real pellmoor on its fixed ports, in a private
// network namespace: what the hub broadcasts reaches the windows as the
// events of its kind, a hub that goes away and comes back is found again by
// the back-off, the start-up links, announces and registers the canvas, and
// a certificate that does not name the host is refused
// although the HTTP client, which pins it, gets through.

#include "canvas/hub_link/stream_relay.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "canvas/hub_link/hub_client.hpp"
#include "canvas/hub_link/hub_config.hpp"
#include "canvas/hub_link/hub_link.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::hub {
namespace {

using core::json::Json;
using core::testing::eventually;
using namespace std::chrono_literals;

// Collects the relay's log while the tests poll it, so writing and reading both take the mutex.
class LogLines {
 public:
  // The returned function holds a pointer to this object, which must therefore outlive any relay
  // that logs through it. Warnings get the prefix "W " and all other levels "I ", so that a test
  // can search for level and text together.
  RelayLog sink() {
    return [this](core::log::Level level, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(level == core::log::Level::warn ? "W " : "I ") + std::string(line));
    };
  }
  // Counts lines that contain the part, not occurrences: a line that has it twice counts once.
  std::size_t count(std::string_view part) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }
  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& l : lines_) text += l + "\n";
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RelayWithRealHub : public ::testing::Test {
 protected:
  // The order matters: the hub writes its record after it starts, and the client needs the port,
  // certificate and token from that record. The final ping makes sure that the hub serves requests
  // before a test body begins.
  void SetUp() override {
    start_hub();
    // A file that is absent or does not yet read as a complete record counts as not ready and is
    // tried again.
    ASSERT_TRUE(eventually([&] {
      auto text = core::files::read_file(env.data_home() / "pellmoor" / "tls" / "client_config.json");
      auto read = text ? parse_hub_config(*text) : core::Result<HubConfig>(core::fail("none"));
      if (!read) return false;
      config = *read;
      return true;
    })) << "the hub wrote no client configuration";
    auto made = HubClient::create("127.0.0.1", config.ports.api, config.cert_pem, config.token, {5s, 5s});
    ASSERT_TRUE(made) << made.error().chain();
    client.emplace(std::move(*made));
    ASSERT_TRUE(hub_answers());
  }

  // The relay goes first, so that it does not see the hub leave and start backing off. Member
  // destruction alone would not give this order, since hub_ is declared last and would go before
  // the relay.
  void TearDown() override {
    relay.reset();
    stop_hub();
  }

  // Can be called again after stop_hub, which the restart test relies on.
  void start_hub() {
    auto started = core::proc::Process::start(
        {.argv = {PELLMOOR_EXE, "--headless"}, .out = core::proc::Output::discard, .err = core::proc::Output::discard});
    ASSERT_TRUE(started) << started.error().chain();
    hub_.emplace(std::move(*started));
  }
  // Does nothing when the hub is already stopped, so TearDown may follow a test that stopped it.
  // The wait of up to ten seconds gives the process time to end and free its fixed ports before
  // another start.
  void stop_hub(int signal = SIGTERM) {
    if (!hub_) return;
    (void)hub_->signal(signal);
    hub_->wait(10s);
    hub_.reset();
  }
  // Turns the callback of ping into a blocking answer. Each try has its own promise, because a
  // promise can be set only once.
  bool hub_answers() {
    return eventually([&] {
      std::promise<bool> up;
      client->ping([&](bool ok) { up.set_value(ok); });
      return up.get_future().get();
    });
  }

  // Host and token are left to the test, so that either can be made wrong, while port and
  // certificate come from the hub's record. The step sleeper records the back-off waits and holds
  // the relay in them until the test lets one pass, so no test sits through real seconds.
  void start_relay(std::string host, std::string token) {
    RelayOptions options;
    options.connect_timeout = 5s;
    options.sleeper = &sleeper;
    options.log = log.sink();
    auto started =
        StreamRelay::spawn(events, {std::move(host), config.ports.api, std::move(token), config.cert_pem}, options);
    ASSERT_TRUE(started) << started.error().chain();
    relay = std::move(*started);
  }

  std::vector<core::shell::RecordingEmitter::Emitted> emitted(std::string_view name) const {
    std::vector<core::shell::RecordingEmitter::Emitted> found;
    for (auto& e : events->emitted())
      if (e.event == name) found.push_back(e);
    return found;
  }

  // Returns once the client has called back. The callback carries no result, so this does not show
  // that the hub took the event; tests look for it with relayed. The wait also keeps the promise
  // alive for as long as the callback needs it.
  void post(std::string type) {
    std::promise<void> sent;
    client->post_event("cli", "s", type, {{"n", 1}}, [&] { sent.set_value(); });
    sent.get_future().wait();
  }

  // An event counts only if it names no window, that is, if it was not aimed at a single one.
  bool relayed(std::string_view type) const {
    for (const auto& e : emitted("pellmoor:event"))
      if (e.payload.value("hook_event_type", "") == type && !e.window) return true;
    return false;
  }

  core::testing::IsolatedEnv env;
  HubConfig config;
  std::optional<HubClient> client;
  std::shared_ptr<core::shell::RecordingEmitter> events = std::make_shared<core::shell::RecordingEmitter>();
  core::testing::StepSleeper sleeper;
  LogLines log;
  // Declared after the sleeper and the log, which it uses through plain pointers, so that they
  // outlive it.
  std::unique_ptr<StreamRelay> relay;

 private:
  std::optional<core::proc::Process> hub_;
};

TEST_F(RelayWithRealHub, BroadcastsBecomeTheEventsOfTheirKind) {
  start_relay("localhost", config.token);
  // Posting waits for this line, so that there is a stream for the broadcast to arrive on.
  ASSERT_TRUE(eventually([&] {
    return log.count("I [hub_ws] connected to wss://localhost:" + std::to_string(config.ports.api) + "/stream") == 1;
  })) << log.all();
  post("Stop");
  ASSERT_TRUE(eventually([&] { return relayed("Stop"); }));
  auto event = emitted("pellmoor:event").front().payload;
  EXPECT_EQ(event["source_app"], "cli");
  EXPECT_EQ(event["payload"], (Json{{"n", 1}}));

  std::promise<void> cleared;
  client->clear_events([&](core::Result<core::json::OrderedJson> answer) {
    EXPECT_TRUE(answer) << answer.error().chain();
    cleared.set_value();
  });
  cleared.get_future().wait();
  ASSERT_TRUE(eventually([&] { return emitted("pellmoor:clear_all").size() == 1; }));
  EXPECT_TRUE(emitted("pellmoor:clear_all").front().payload.is_null());
  // No back-off wait was recorded, so the first connection held through the whole exchange.
  EXPECT_TRUE(sleeper.waits().empty()) << log.all();

  // Once destroyed, the relay emits nothing more.
  relay.reset();
  // Counted after the relay is gone, so that events it emitted up to its end are not held against
  // it.
  const auto before = events->emitted().size();
  post("AfterTheRelay");
  // An event that must not come cannot be polled for, so the test gives it a fixed time to turn
  // up.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events->emitted().size(), before);
}

TEST_F(RelayWithRealHub, BacksOffWhileTheHubIsDownAndFindsItAgain) {
  start_relay("localhost", config.token);
  ASSERT_TRUE(eventually([&] { return log.count("[hub_ws] connected to") == 1; })) << log.all();
  stop_hub();
  // Losing the stream leads to the first wait; the relay now stands in the sleeper until it is let
  // go.
  ASSERT_TRUE(eventually([&] { return sleeper.waits().size() == 1; })) << log.all();
  EXPECT_EQ(log.count(" \xE2\x80\x94 reconnecting in 2s"), 1u) << log.all();
  // With the hub down every attempt fails at once; the waits grow and stay
  // at their limit.
  for (int i = 0; i < 6; ++i) sleeper.let_one_pass();
  // One wait for the lost stream and one for each of the six failed attempts make seven.
  ASSERT_TRUE(eventually([&] { return sleeper.waits().size() == 7; })) << log.all();
  // The wait doubles from 2s to 32s; the next doubling would be 64s, so it is cut to the limit of
  // 60s and stays there.
  const std::vector<std::chrono::milliseconds> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s};
  EXPECT_EQ(sleeper.waits(), expected);
  // Six and not seven, because the first wait followed a stream that ended, not a connect that
  // failed.
  EXPECT_EQ(log.count("W [hub_ws] connect with localhost:"), 6u) << log.all();
  EXPECT_EQ(log.count(" \xE2\x80\x94 reconnecting in 60s"), 2u) << log.all();

  start_hub();
  ASSERT_TRUE(hub_answers());
  // Let go only once the hub answers. An attempt made too early would fail and put the relay into
  // another wait, which nothing here would release.
  sleeper.let_one_pass();
  // The log runs through the whole test, so the second connection brings the count to two. The
  // relay still uses the certificate and token it was started with.
  ASSERT_TRUE(eventually([&] { return log.count("[hub_ws] connected to") == 2; })) << log.all();
  post("AfterTheRestart");
  EXPECT_TRUE(eventually([&] { return relayed("AfterTheRestart"); }));
}

// Killed, the hub cannot send a close frame: the socket just goes.
TEST_F(RelayWithRealHub, AStreamTheHubDropsIsLoggedAsClosed) {
  start_relay("localhost", config.token);
  ASSERT_TRUE(eventually([&] { return log.count("[hub_ws] connected to") == 1; })) << log.all();
  stop_hub(SIGKILL);
  ASSERT_TRUE(eventually([&] { return sleeper.waits().size() == 1; })) << log.all();
  // A lost stream is logged as information, not as a warning, even when the hub was killed.
  EXPECT_EQ(log.count("I [hub_ws] stream closed ("), 1u) << log.all();
  EXPECT_EQ(log.count(") \xE2\x80\x94 reconnecting in 2s"), 1u) << log.all();
  // No failed connect can add a warning here, because the relay is still held in its first wait.
  EXPECT_EQ(log.count("W "), 0u) << log.all();
}

TEST_F(RelayWithRealHub, RefusesACertificateThatDoesNotNameTheHostAndAWrongToken) {
  // 127.0.0.2 reaches the same hub, whose certificate does not name it.
  start_relay("127.0.0.2", config.token);
  // A refused handshake leads to a back-off wait like any other failed attempt, so the wait marks
  // the point at which the log can be checked.
  ASSERT_TRUE(eventually([&] { return sleeper.waits().size() == 1; })) << log.all();
  EXPECT_EQ(log.count("W [hub_ws] TLS handshake with 127.0.0.2:"), 1u) << log.all();
  EXPECT_EQ(log.count("[hub_ws] connected to"), 0u);
  // Same address, port and certificate as the relay had, so the different outcome comes from how
  // each side checks the certificate.
  auto pinned = HubClient::create("127.0.0.2", config.ports.api, config.cert_pem, config.token, {5s, 5s});
  ASSERT_TRUE(pinned);
  std::promise<bool> up;
  pinned->ping([&](bool ok) { up.set_value(ok); });
  EXPECT_TRUE(up.get_future().get());

  relay.reset();
  start_relay("localhost", "00000000000000000000000000000000");
  // The sleeper is shared by both relays and keeps its record, so the second relay's first wait is
  // number two.
  ASSERT_TRUE(eventually([&] { return sleeper.waits().size() == 2; })) << log.all();
  // With localhost the handshake succeeds, and the refusal comes one step later, as the HTTP
  // answer to the upgrade request.
  EXPECT_EQ(log.count("W [hub_ws] WebSocket upgrade refused: 401"), 1u) << log.all();
}

TEST_F(RelayWithRealHub, StartUpConnectsRelaysAnnouncesAndRegisters) {
  const auto data_dir = env.data_home() / "com.tindleworks.tessaly";
  ASSERT_TRUE(core::files::create_dirs(data_dir / "tls"));
  // The canvas's own file must be in place before start-up reads it. Its host, certificate and
  // token differ from the hub's, so the row found later can be traced to this file.
  ASSERT_TRUE(core::files::write_secret_file(
      data_dir / "tls" / "client_config.json",
      R"({"host":"192.168.7.7","port_events":4000,"cert_pem":"OWN","token":"OWNTOKEN"})"));
  HubLinkContext context;
  context.events = events;
  context.data_dir = [data_dir] { return core::Result<std::filesystem::path>(data_dir); };
  context.relay.sleeper = &sleeper;
  context.relay.log = log.sink();
  std::unique_ptr<HubLink> link;
  {
    // The capture covers start-up alone, and both lines must have been printed by the time
    // start_hub_link returns.
    core::testing::CapturedOutput output;
    link = start_hub_link(std::move(context));
    EXPECT_EQ(output.out(), "[tessaly] Pellmoor client ready (" + config.host + ":" + std::to_string(config.ports.api) +
                                ")\n[tessaly] Pellmoor WebSocket relay started\n");
  }
  ASSERT_TRUE(eventually([&] { return log.count("[hub_ws] connected to") == 1; })) << log.all();
  post("WhileLinked");
  EXPECT_TRUE(eventually([&] { return relayed("WhileLinked"); }));
  // The announcement has to come back through the stream, which shows both that it was posted and
  // that the relay passed it on.
  ASSERT_TRUE(eventually([&] { return relayed("tessaly.app.start"); }));
  for (const auto& e : emitted("pellmoor:event"))
    if (e.payload["hook_event_type"] == "tessaly.app.start") {
      EXPECT_EQ(e.payload["source_app"], "Tessaly");
      EXPECT_EQ(e.payload["session_id"], "canvas-session");
      EXPECT_EQ(e.payload["payload"], (Json{{"version", "1.0.12"}}));
    }
  std::optional<std::vector<std::string>> agent;
  ASSERT_TRUE(eventually([&] {
    // Opened read-only, so that polling cannot change the hub's data. A failed open, a failed
    // query or a missing row all mean another try, as the registration may arrive later.
    auto db =
        core::sqlite::Database::open(env.data_home() / "pellmoor" / "gwk_events.db", core::sqlite::OpenMode::read_only);
    if (!db) return false;
    auto row = db->first_row(
        [](const core::sqlite::Statement& st) -> core::Result<std::vector<std::string>> {
          std::vector<std::string> columns;
          for (int i = 0; i < 3; ++i) {
            auto text = st.column_text(i);
            if (!text) return std::unexpected(text.error());
            columns.push_back(*text);
          }
          return columns;
        },
        "SELECT host, ports, cert_pem FROM registered_agents WHERE app = ?1", std::string("Tessaly"));
    // Two layers: the outer one is empty when the query failed, the inner one when no row matched.
    if (!row || !*row) return false;
    agent = **row;
    return true;
  }));
  EXPECT_EQ((*agent)[0], "192.168.7.7");
  // The ports are stored as JSON text, so they are parsed before the comparison and spacing does
  // not matter. The 4000 comes from the flat port_events above.
  EXPECT_EQ(Json::parse((*agent)[1]), (Json{{"api", 4000}}));
  EXPECT_EQ((*agent)[2], "OWN");

  // The owner stops the relay.
  link.reset();
  // Taken after the link is gone; the hub still runs and accepts the post, so a relay left alive
  // would raise this count.
  const auto before = events->emitted().size();
  post("AfterTheLink");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events->emitted().size(), before);
}

// The fresh environment holds neither the hub's file nor a saved copy. Start-up still returns a
// link, but one with no client and no running relay, so callers can use the link without a null
// check in this case.
TEST(StartUpWithoutHub, SaysSoAndStartsNothing) {
  core::testing::IsolatedEnv env;
  HubLinkContext context;
  context.events = std::make_shared<core::shell::RecordingEmitter>();
  context.data_dir = [dir = env.data_home() / "com.tindleworks.tessaly"] {
    return core::Result<std::filesystem::path>(dir);
  };
  core::testing::CapturedOutput output;
  auto link = start_hub_link(std::move(context));
  EXPECT_EQ(output.out(), "[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected\n");
  EXPECT_FALSE(link->shared()->hub.get());
  EXPECT_FALSE(link->shared()->relay.running());
}

}  // namespace
}  // namespace tessaly::hub
