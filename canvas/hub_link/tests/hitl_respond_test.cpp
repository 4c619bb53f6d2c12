// The canvas's answers to a human-in-the-loop request against the hub's own
// server code, served in-process: the hub reads the body with its strict
// record reader, so a field of the wrong type is refused there and nowhere
// else.

#include <gtest/gtest.h>

#include <future>

#include "canvas/hub_link/hub_commands.hpp"
#include "hub/tests/hub_fixture.hpp"

namespace tessaly::hub {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

class HitlAgainstTheHub : public pellmoor::server::testing::HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    auto made = HubClient::create("127.0.0.1", ports.api, tls.cert_pem, tls.token, {5s, 5s});
    ASSERT_TRUE(made) << made.error().chain();
    state.replace(std::make_shared<const HubClient>(std::move(*made)));
  }

  std::int64_t post_event() {
    auto reply = call("POST", "/events",
                      R"({"source_app":"drovel","session_id":"s","hook_event_type":"hitl.requested","payload":{}})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body).value("id", std::int64_t{-1});
  }

  core::shell::CommandResult respond(std::int64_t id, Json response) {
    std::promise<core::shell::CommandResult> answer;
    hub_hitl_respond(state, id, std::move(response), [&](core::shell::CommandResult r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
  }

  // The event's row as /events/recent lists it.
  Json listed(std::int64_t id) {
    auto reply = call("GET", "/events/recent?limit=100");
    EXPECT_EQ(reply.status, 200) << reply.body;
    for (auto& row : Json::parse(reply.body))
      if (row.value("id", std::int64_t{-1}) == id) return row;
    ADD_FAILURE() << "event " << id << " is not listed: " << reply.body;
    return Json::object();
  }

  HubState state;
};

TEST_F(HitlAgainstTheHub, ApprovalsAndRejectionsLandOnTheEventsRow) {
  struct Case {
    const char* name;
    Json response;  // as the interface sends it
    std::string decision;
  } cases[] = {
      {"approve", {{"approved", true}}, "approved"},
      {"reject with a reason", {{"approved", false}, {"reason", "too risky"}}, "denied: too risky"},
      {"reject without a reason", {{"approved", false}}, "denied"},
      {"reject with an empty reason", {{"approved", false}, {"reason", ""}}, "denied"},
  };
  for (const auto& c : cases) {
    const std::int64_t id = post_event();
    auto answer = respond(id, c.response);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, (Json{{"event_id", id}, {"ok", true}})) << c.name;
    const Json row = listed(id);
    EXPECT_EQ(row.value("agent_id", ""), c.decision) << c.name << ": " << row;
    EXPECT_EQ(row.value("agent_type", ""), "hitl_response") << c.name << ": " << row;
  }
}

}  // namespace
}  // namespace tessaly::hub
