// The commands that reach the event store through the hub's own events API,
// against a hub served in-process: what they send arrives as meant, replies
// pass through, and every failure is the client's or the parser's text.

#include "hub/app/events_api_commands.hpp"

#include "hub/app/identity_commands.hpp"

#include <gtest/gtest.h>

#include "hub/server/db.hpp"
#include "hub/tests/hub_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;

class EventsApiCommands : public server::testing::HubTest {
 protected:
  HubState state() const {
    return {dir, tls.token, tls.audit_token, tls.cert_pem, "https://localhost:" + std::to_string(ports.api)};
  }
  void post_event(const std::string& source_app) {
    EXPECT_EQ(call("POST", "/events",
                   Json{{"source_app", source_app}, {"session_id", "s"}, {"hook_event_type", "Stop"}, {"payload", {}}}
                       .dump())
                  .status,
              200);
  }
  static std::size_t size_of(const core::shell::CommandResult& r) {
    EXPECT_TRUE(r) << r.error();
    return r && r->is_array() ? r->size() : 0;
  }
};

TEST_F(EventsApiCommands, RecentEventsAskForTheirLimitAndSource) {
  for (int i = 0; i < 303; ++i) post_event("app");
  for (const char* odd : {"a b&c=d", "a b"}) post_event(odd);
  const auto s = state();
  EXPECT_EQ(size_of(get_recent_events(s, std::nullopt, std::nullopt)), 300u);
  EXPECT_EQ(size_of(get_recent_events(s, 20, std::nullopt)), 20u);
  EXPECT_EQ(size_of(get_recent_events(s, 50000, std::nullopt)), 305u);
  // A blank, an ampersand and an equals sign arrive as one source name.
  auto odd = get_recent_events(s, std::nullopt, "a b&c=d");
  ASSERT_EQ(size_of(odd), 1u);
  EXPECT_EQ((*odd)[0]["source_app"], "a b&c=d");

  auto options = get_filter_options(s);
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ((*options)["source_apps"], Json({"a b", "a b&c=d", "app"}));

  EXPECT_EQ(clear_events(s), core::shell::CommandResult(nullptr));
  EXPECT_EQ(size_of(get_recent_events(s, std::nullopt, std::nullopt)), 0u);
}

TEST_F(EventsApiCommands, TasksAndWorkersPassTheRepliesThrough) {
  const auto s = state();
  auto created = create_drovel_task(s, "Write docs", "writer", std::nullopt, std::nullopt);
  ASSERT_TRUE(created) << created.error();
  auto tasks = get_drovel_tasks(s, std::nullopt);
  ASSERT_EQ(size_of(tasks), 1u);
  EXPECT_EQ((*tasks)[0]["title"], "Write docs");
  EXPECT_EQ((*tasks)[0]["vm_id"], nullptr);
  EXPECT_EQ(size_of(get_drovel_tasks(s, "no such status")), 0u);

  // A worker last seen long ago: only `all` shows it, whatever ttlSecs says.
  auto store = server::EventStore::open(dir);
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->upsert_worker({"vm-1", "writer", "10.0.0.2", 7000, "idle", std::nullopt, std::nullopt, 1000}));
  struct Case {
    std::optional<std::uint64_t> ttl;
    std::optional<bool> all;
    std::size_t workers;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt, 0}, {120, std::nullopt, 0}, {120, false, 0},
                                         {120, true, 1}, {std::nullopt, true, 1}})
    EXPECT_EQ(size_of(get_drovel_workers(s, c.ttl, c.all)), c.workers)
        << c.ttl.value_or(0) << " " << c.all.value_or(false);
}

TEST_F(EventsApiCommands, FailuresAreTheClientsOrTheParsersText) {
  auto other = server::TlsConfig::load_or_create(dir.parent_path() / "other", server::testing::no_lookups());
  ASSERT_TRUE(other);
  struct Case {
    std::string what;
    HubState state;
    std::string error_part;
  };
  HubState nobody = state();
  nobody.api_base = "https://localhost:1";
  HubState stranger = state();  // the servers present another certificate
  stranger.cert_pem = other->cert_pem;
  HubState wrong_token = state();
  wrong_token.api_token = "not-the-token";
  const std::vector<Case> cases = {
      {"nothing listening", nobody, "onnect"},
      {"another certificate", stranger, "certificate"},
      {"refused token, no JSON body", wrong_token, "parse error"},
  };
  for (const auto& c : cases) {
    auto r = get_filter_options(c.state);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
  }
  // Clearing answers null whatever the status.
  EXPECT_EQ(clear_events(wrong_token), core::shell::CommandResult(nullptr));
  EXPECT_FALSE(clear_events(nobody));
}

// The running servers keep the certificate they started with; after a
// restart they present the rotated one, and the commands follow it.
TEST_F(EventsApiCommands, ARotatedCertificateIsServedAfterTheRestart) {
  const auto before = state();
  ASSERT_TRUE(rotate_tls_cert(before));
  auto rotated = server::TlsConfig::load_or_create(dir, server::testing::no_lookups());
  ASSERT_TRUE(rotated);
  ASSERT_NE(rotated->cert_pem, tls.cert_pem);
  EXPECT_TRUE(get_filter_options(before)) << "the old certificate until the restart";

  runtime->stop();
  runtime = std::make_unique<core::net::Runtime>(2);
  tls = *rotated;
  ports = server::start(*runtime, dir, tls, {"127.0.0.1", 0, 0, 0});
  ASSERT_NE(ports.api, 0);
  EXPECT_TRUE(get_filter_options(state()));
  HubState old_pin = state();
  old_pin.cert_pem = before.cert_pem;
  EXPECT_FALSE(get_filter_options(old_pin));
}

}  // namespace
}  // namespace pellmoor::commands
