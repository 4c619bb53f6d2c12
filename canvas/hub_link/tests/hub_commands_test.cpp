// Every hub, Drovel and Gitea command against a stand-in hub: the request it
// sends (method, path, query, body, token) and what it makes of the answer;
// without a hub link; and the link commands that replace the connection.

#include "canvas/hub_link/hub_commands.hpp"

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace tessaly::hub {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

using core::testing::eventually;

// The one token connect_to and the configure test use, so the request checks can compare the whole
// Authorization header.
constexpr const char* kToken = "hub-token";

// A link whose relay never gets past its first wait, and a registry of its
// commands.
class LinkFixture : public ::testing::Test {
 protected:
  // Points every outside contact of the link at something the test owns: a recording emitter, a
  // directory in the isolated environment, short timeouts, a stepped sleeper and a silent log. The
  // commands can be registered only once the link has been built from that context.
  void SetUp() override {
    HubLinkContext context;
    context.events = events;
    context.data_dir = [dir = data_dir] { return core::Result<std::filesystem::path>(dir); };
    context.timeouts = {1s, 2s};
    // No test here steps this sleeper, so a relay whose first session fails stays in the wait that
    // follows and makes no second attempt.
    context.relay.sleeper = &sleeper;
    context.relay.connect_timeout = 2s;
    // An empty function that is set, not one left unset: StreamRelay::spawn replaces an unset log
    // with the canvas's own.
    context.relay.log = [](core::log::Level, std::string_view) {};
    link.emplace(std::move(context));
    ASSERT_TRUE(register_hub_link_commands(registry, *link));
  }

  // Runs a command through the registry, the way its callers reach it by name, so the argument
  // checks are tested along with the command. An unknown name marks the test as failed and comes
  // back as an error.
  core::shell::CommandResult call(const std::string& name, Json args = Json::object()) {
    const auto* command = registry.find(name);
    EXPECT_NE(command, nullptr) << name;
    // An ASSERT cannot be used in a function that returns a value, and EXPECT carries on, so the
    // null pointer has to be stopped by hand.
    if (!command) return std::unexpected("no command " + name);
    return command->run(core::shell::Args(name, std::move(args)));
  }

  std::unique_ptr<fakes::FakePeer> hub(std::vector<fakes::FakeRoute> routes) {
    auto peer = fakes::FakePeer::start(std::move(routes), fakes::Scheme::https);
    EXPECT_TRUE(peer) << peer.error().chain();
    return peer ? std::move(*peer) : nullptr;
  }

  // The events posted to the peer, in order; the relay's attempts on
  // /stream and the pings are left out.
  static std::vector<Json> posted(const fakes::FakePeer& peer) {
    std::vector<Json> bodies;
    // The target must match exactly, so a post to "/events/42/respond" is not counted as an event.
    for (const auto& r : peer.requests())
      if (r.method == "POST" && r.target == "/events") bodies.push_back(Json::parse(r.body));
    return bodies;
  }

  // Puts a client into the link's shared state directly, without hub_configure. Nothing is saved,
  // announced or relayed on this path, so a peer connected this way sees only the requests of the
  // commands under test. A failed assertion here leaves only this helper; the calling test goes
  // on.
  void connect_to(const fakes::FakePeer& peer) {
    auto client = HubClient::create("127.0.0.1", peer.port(), peer.cert_pem(), kToken, {1s, 2s});
    ASSERT_TRUE(client) << client.error().chain();
    link->shared()->hub.replace(std::make_shared<const HubClient>(std::move(*client)));
  }

  // Declared first because `data_dir` is computed from it, and so destroyed last, after the link
  // that works in its directories.
  core::testing::IsolatedEnv env;
  std::filesystem::path data_dir = env.data_home() / "com.tindleworks.tessaly";
  std::shared_ptr<core::shell::RecordingEmitter> events = std::make_shared<core::shell::RecordingEmitter>();
  // Must stay above `link`: the relay's options hold a bare pointer to it, and members are
  // destroyed in reverse order, so the link is gone before its sleeper.
  core::testing::StepSleeper sleeper;
  // Optional because the context it is built from is put together only in SetUp.
  std::optional<HubLink> link;
  core::shell::CommandRegistry registry;
};

// One row of the command table. Either `error` is set, or `result` must be: without an error text
// the test dereferences `result` unasked.
struct CommandCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  const char* command;
  // Keys are spelled as the interface sends them, such as `sourceApp`, while the hub's query and
  // body use `source_app`.
  Json args;
  // Its method is also the one the received request is compared with.
  fakes::FakeRoute route;       // what the hub answers
  // Compared whole, query and percent signs included.
  const char* target;           // the request it must get; nullptr: none at all
  // Left empty, the body goes unchecked.
  std::optional<Json> body;     // the JSON body it must carry
  std::optional<core::json::OrderedJson> result;  // the command's answer, members in order, or
  const char* error = nullptr;  // a text its error must contain
};

// Each row gets its own fixture, and with it a fresh link, registry and environment.
class HubCommandTable : public LinkFixture, public ::testing::WithParamInterface<CommandCase> {};

// Starts a peer with the row's single route, connects to it, runs the command, then checks both
// ends: first the answer the caller gets, then the request the peer recorded.
TEST_P(HubCommandTable, SendsTheRequestAndPassesTheAnswerOn) {
  const auto& c = GetParam();
  auto peer = hub({c.route});
  ASSERT_TRUE(peer);
  connect_to(*peer);
  auto answer = call(c.command, c.args);
  if (c.error) {
    // The message reads the answer's value only when the assertion has failed, which is just when
    // there is one.
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
  } else {
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, *c.result);
  }
  auto received = peer->requests();
  // Rows without a target have arguments that must be refused before anything is sent, so the peer
  // has to have recorded nothing.
  if (!c.target) {
    EXPECT_TRUE(received.empty()) << received.front().target;
    // There is no received[0] to look at from here on.
    return;
  }
  // Fatal, since the checks below index the first request. Exactly one also rules out a repeated
  // or an additional request.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, c.route.method);
  EXPECT_EQ(received[0].target, c.target);
  // The header comes as a pointer, null when absent, so it is asserted before the next line reads
  // it.
  ASSERT_NE(received[0].header("authorization"), nullptr);
  EXPECT_EQ(*received[0].header("authorization"), std::string("Bearer ") + kToken);
  if (c.body) {
    // Both sides are compared as parsed JSON, so spacing and the order of members do not matter.
    EXPECT_EQ(Json::parse(received[0].body), *c.body) << received[0].body;
  }
}

// Fills in a successful answer of {"ok":true}, so a row spells out only what differs. The path is
// given without a query, as in "/events/recent"; the query the command adds is checked through the
// row's `target`.
fakes::FakeRoute route(std::string method, std::string path, std::string body = "{\"ok\":true}", int status = 200) {
  return {.method = std::move(method), .path = std::move(path), .status = status, .body = std::move(body)};
}

// The parsed form of route()'s default body, for rows whose command hands the hub's answer on.
const Json kOk = {{"ok", true}};

// Rows in pairs fix the fine distinctions. A limit that is absent or null becomes 300, while "25"
// as text is refused. An absent status sends no query, while an empty one sends "status=". Workers
// are asked for with ttl_secs=120 unless `all` is true. A null payload is posted, a missing one is
// refused. A rejection for "too risky" gains "denied: too risky" as `response`, one with an empty
// reason gains only `permission`, and a body that already has `choice` is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, HubCommandTable,
    ::testing::Values(
        CommandCase{"PingUp", "hub_ping", Json::object(), route("GET", "/health"), "/health", {}, Json(true)},
        CommandCase{
            "PingRefused", "hub_ping", Json::object(), route("GET", "/health", "", 401), "/health", {}, Json(false)},
        CommandCase{
            "HealthOk", "hub_health", Json::object(), route("GET", "/health"), "/health", {}, Json{{"status", "ok"}}},
        CommandCase{"HealthOnAServerError",
                    "hub_health",
                    Json::object(),
                    route("GET", "/health", "", 500),
                    "/health",
                    {},
                    Json{{"status", "unreachable"}}},
        // Passed on as the hub wrote it, members unsorted.
        CommandCase{"RecentByDefault",
                    "hub_get_recent",
                    Json::object(),
                    route("GET", "/events/recent", R"([{"id":1,"source_app":"cli","hook_event_type":"Stop"}])"),
                    "/events/recent?limit=300",
                    {},
                    core::json::OrderedJson::parse(R"([{"id":1,"source_app":"cli","hook_event_type":"Stop"}])")},
        CommandCase{"RecentWithNullLimit",
                    "hub_get_recent",
                    Json{{"limit", nullptr}},
                    route("GET", "/events/recent", "[]"),
                    "/events/recent?limit=300",
                    {},
                    Json::array()},
        CommandCase{"RecentWithLimit",
                    "hub_get_recent",
                    Json{{"limit", 25}},
                    route("GET", "/events/recent", "[]"),
                    "/events/recent?limit=25",
                    {},
                    Json::array()},
        CommandCase{"RecentLimitAsText",
                    "hub_get_recent",
                    Json{{"limit", "25"}},
                    route("GET", "/events/recent"),
                    nullptr,
                    {},
                    {},
                    "invalid args `limit` for command `hub_get_recent`"},
        CommandCase{"BySourceStaysOneValue",
                    "hub_get_by_source",
                    Json{{"sourceApp", "a b&c"}},
                    route("GET", "/events/recent", "[]"),
                    "/events/recent?source_app=a%20b%26c&limit=500",
                    {},
                    Json::array()},
        CommandCase{"BySourceWithoutSource",
                    "hub_get_by_source",
                    Json::object(),
                    route("GET", "/events/recent"),
                    nullptr,
                    {},
                    {},
                    "missing required key sourceApp"},
        CommandCase{"FilterOptionsThatAreNotJson",
                    "hub_get_filter_options",
                    Json::object(),
                    route("GET", "/events/filter-options", "<html>"),
                    "/events/filter-options",
                    {},
                    {},
                    "invalid JSON from https://127.0.0.1:"},
        CommandCase{"FilterOptionsOnAStoreFailure",
                    "hub_get_filter_options",
                    Json::object(),
                    route("GET", "/events/filter-options", "", 500),
                    "/events/filter-options",
                    {},
                    {},
                    "HTTP 500 Internal Server Error for https://127.0.0.1:"},
        CommandCase{"ClearEvents", "hub_clear_events", Json::object(), route("DELETE", "/events"), "/events", {}, kOk},
        CommandCase{"HitlRejectionWithReason", "hub_hitl_respond",
                    Json{{"eventId", 42}, {"response", {{"approved", false}, {"reason", "too risky"}}}},
                    route("POST", "/events/42/respond", "{\"ok\":true,\"event_id\":42}"), "/events/42/respond",
                    Json{{"approved", false},
                         {"reason", "too risky"},
                         {"permission", false},
                         {"response", "denied: too risky"}},
                    core::json::OrderedJson{{"ok", true}, {"event_id", 42}}},
        CommandCase{"HitlApproval", "hub_hitl_respond", Json{{"eventId", 42}, {"response", {{"approved", true}}}},
                    route("POST", "/events/42/respond"), "/events/42/respond",
                    Json{{"approved", true}, {"permission", true}}, kOk},
        CommandCase{"HitlRejectionWithEmptyReason", "hub_hitl_respond",
                    Json{{"eventId", 7}, {"response", {{"approved", false}, {"reason", ""}}}},
                    route("POST", "/events/7/respond"), "/events/7/respond",
                    Json{{"approved", false}, {"reason", ""}, {"permission", false}}, kOk},
        CommandCase{"HitlInTheHubsOwnFieldsPassesUnchanged", "hub_hitl_respond",
                    Json{{"eventId", 42}, {"response", {{"approved", true}, {"choice", false}}}},
                    route("POST", "/events/42/respond"), "/events/42/respond",
                    Json{{"approved", true}, {"choice", false}}, kOk},
        CommandCase{"HitlIdAsText",
                    "hub_hitl_respond",
                    Json{{"eventId", "42"}, {"response", Json::object()}},
                    route("POST", "/events/42/respond"),
                    nullptr,
                    {},
                    {},
                    "invalid args `eventId`"},
        CommandCase{"PostEvent", "hub_post_event", Json{{"hookEventType", "card.opened"}, {"payload", {{"a", 1}}}},
                    route("POST", "/events"), "/events",
                    Json{{"source_app", "Tessaly"},
                         {"session_id", "canvas-session"},
                         {"hook_event_type", "card.opened"},
                         {"payload", {{"a", 1}}}},
                    Json(nullptr)},
        CommandCase{"PostEventWithNullPayloadRefusedIsNotReported", "hub_post_event",
                    Json{{"hookEventType", "x"}, {"payload", nullptr}}, route("POST", "/events", "", 500), "/events",
                    Json{{"source_app", "Tessaly"},
                         {"session_id", "canvas-session"},
                         {"hook_event_type", "x"},
                         {"payload", nullptr}},
                    Json(nullptr)},
        CommandCase{"PostEventWithoutPayload",
                    "hub_post_event",
                    Json{{"hookEventType", "x"}},
                    route("POST", "/events"),
                    nullptr,
                    {},
                    {},
                    "missing required key payload"},
        CommandCase{"SubmitGoalAlone", "hub_submit_goal", Json{{"goal", " ship it "}},
                    route("POST", "/drovel/goals", "{\"ok\":true,\"goal_id\":\"g\",\"event_id\":3}"), "/drovel/goals",
                    Json{{"goal", " ship it "}, {"spec_id", nullptr}, {"payload", nullptr}},
                    core::json::OrderedJson{{"ok", true}, {"goal_id", "g"}, {"event_id", 3}}},
        CommandCase{"SubmitGoalInFull", "hub_submit_goal",
                    Json{{"goal", "g"}, {"specId", "s1"}, {"payload", Json::array({1})}},
                    route("POST", "/drovel/goals"), "/drovel/goals",
                    Json{{"goal", "g"}, {"spec_id", "s1"}, {"payload", Json::array({1})}}, kOk},
        CommandCase{"SubmitGoalWithoutGoal",
                    "hub_submit_goal",
                    Json::object(),
                    route("POST", "/drovel/goals"),
                    nullptr,
                    {},
                    {},
                    "missing required key goal"},
        CommandCase{"TasksUnfiltered",
                    "hub_get_drovel_tasks",
                    Json::object(),
                    route("GET", "/drovel/tasks", "[]"),
                    "/drovel/tasks",
                    {},
                    Json::array()},
        CommandCase{"TasksWithEmptyStatus",
                    "hub_get_drovel_tasks",
                    Json{{"status", ""}},
                    route("GET", "/drovel/tasks", "[]"),
                    "/drovel/tasks?status=",
                    {},
                    Json::array()},
        CommandCase{"TasksWithStatus",
                    "hub_get_drovel_tasks",
                    Json{{"status", "in progress"}},
                    route("GET", "/drovel/tasks", "[]"),
                    "/drovel/tasks?status=in%20progress",
                    {},
                    Json::array()},
        CommandCase{"AllWorkers",
                    "hub_get_drovel_workers",
                    Json{{"all", true}},
                    route("GET", "/drovel/workers", "[]"),
                    "/drovel/workers?all=true",
                    {},
                    Json::array()},
        CommandCase{"RecentWorkers",
                    "hub_get_drovel_workers",
                    Json{{"all", false}},
                    route("GET", "/drovel/workers", "[]"),
                    "/drovel/workers?ttl_secs=120",
                    {},
                    Json::array()},
        CommandCase{"WorkersByDefault",
                    "hub_get_drovel_workers",
                    Json{{"all", nullptr}},
                    route("GET", "/drovel/workers", "[]"),
                    "/drovel/workers?ttl_secs=120",
                    {},
                    Json::array()},
        CommandCase{"VmList",
                    "hub_drovel_vms_list",
                    Json::object(),
                    route("GET", "/drovel/vms", "{\"vms\":[]}"),
                    "/drovel/vms",
                    {},
                    Json{{"vms", Json::array()}}},
        CommandCase{"VmListWithTheManagerDown",
                    "hub_drovel_vms_list",
                    Json::object(),
                    route("GET", "/drovel/vms", "", 502),
                    "/drovel/vms",
                    {},
                    {},
                    "502 Bad Gateway"},
        CommandCase{"VmSpawn", "hub_drovel_vm_spawn", Json{{"role", "builder"}}, route("POST", "/drovel/vms"),
                    "/drovel/vms", Json{{"role", "builder"}}, kOk},
        CommandCase{"VmKillStaysOneSegment",
                    "hub_drovel_vm_kill",
                    Json{{"vmId", "a/b"}},
                    route("DELETE", "/drovel/vms/a%2Fb", "{\"ok\":true,\"vm_id\":\"a/b\"}"),
                    "/drovel/vms/a%2Fb",
                    {},
                    Json{{"ok", true}, {"vm_id", "a/b"}}},
        CommandCase{"GiteaRepos",
                    "gitea_get_repos",
                    Json::object(),
                    route("GET", "/gitea/repos", "[{\"name\":\"r\"}]"),
                    "/gitea/repos",
                    {},
                    Json::array({{{"name", "r"}}})},
        CommandCase{"GiteaConfig",
                    "gitea_get_config",
                    Json::object(),
                    route("GET", "/gitea/config", "{\"org\":\"o\",\"url\":\"u\"}"),
                    "/gitea/config",
                    {},
                    Json{{"org", "o"}, {"url", "u"}}},
        CommandCase{"GiteaNotSetUp",
                    "gitea_get_config",
                    Json::object(),
                    route("GET", "/gitea/config", "", 404),
                    "/gitea/config",
                    {},
                    {},
                    "404 Not Found"},
        CommandCase{"GiteaIssuesStayOneValueEach",
                    "gitea_get_issues",
                    Json{{"owner", "a&b"}, {"repo", "r#1"}},
                    route("GET", "/gitea/issues", "[]"),
                    "/gitea/issues?owner=a%26b&repo=r%231",
                    {},
                    Json::array()},
        CommandCase{"GiteaIssuesWithoutRepo",
                    "gitea_get_issues",
                    Json{{"owner", "a"}},
                    route("GET", "/gitea/issues"),
                    nullptr,
                    {},
                    {},
                    "missing required key repo"}),
    [](const auto& info) { return std::string(info.param.name); });

using WithoutHub = LinkFixture;

// Before any client is set, a command must fail with one fixed text, so the interface can tell a
// missing setup from a failing hub. This holds for hub_post_event too, although it keeps quiet
// about a hub that refuses the event. hub_ping is the exception and answers false.
TEST_F(WithoutHub, EveryHubCommandSaysSoAndPingAnswersFalse) {
  // The arguments are complete and of the right type, so that an error can come only from the
  // missing link and not from the argument check.
  const std::vector<std::pair<std::string, Json>> commands = {
      {"hub_health", Json::object()},
      {"hub_get_recent", Json::object()},
      {"hub_get_by_source", Json{{"sourceApp", "a"}}},
      {"hub_get_filter_options", Json::object()},
      {"hub_clear_events", Json::object()},
      {"hub_hitl_respond", Json{{"eventId", 1}, {"response", Json::object()}}},
      {"hub_post_event", Json{{"hookEventType", "x"}, {"payload", Json::object()}}},
      {"hub_submit_goal", Json{{"goal", "g"}}},
      {"hub_get_drovel_tasks", Json::object()},
      {"hub_get_drovel_workers", Json::object()},
      {"hub_drovel_vms_list", Json::object()},
      {"hub_drovel_vm_spawn", Json{{"role", "r"}}},
      {"hub_drovel_vm_kill", Json{{"vmId", "v"}}},
      {"gitea_get_repos", Json::object()},
      {"gitea_get_config", Json::object()},
      {"gitea_get_issues", Json{{"owner", "o"}, {"repo", "r"}}},
  };
  for (const auto& [name, args] : commands) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Pellmoor not configured") << name;
  }
  EXPECT_EQ(call("hub_ping"), Json(false));
  // The commands that describe the link itself use a shorter text of their own.
  EXPECT_EQ(call("hub_host"), std::unexpected(std::string("not configured")));
  EXPECT_EQ(call("hub_token_preview"), std::unexpected(std::string("not configured")));
}

// A configured hub that is not running is a different case from no hub at all: ping answers false,
// health says "unreachable", a posted event still answers null, and only the list of recent events
// reports an error.
TEST_F(WithoutHub, AnUnreachableHubIsDownForPingHealthAndEvents) {
  auto peer = hub({});
  ASSERT_TRUE(peer);
  const auto port = peer->port();
  // Copied out, since the peer is destroyed before the client is made.
  const std::string cert = peer->cert_pem();
  // Starting a peer and stopping it again gives a real certificate and a port where this peer no
  // longer listens.
  peer.reset();
  // Built by hand because connect_to needs a live peer to ask for the port and certificate.
  auto client = HubClient::create("127.0.0.1", port, cert, kToken, {1s, 2s});
  ASSERT_TRUE(client);
  link->shared()->hub.replace(std::make_shared<const HubClient>(std::move(*client)));
  EXPECT_EQ(call("hub_ping"), Json(false));
  EXPECT_EQ(call("hub_health"), (Json{{"status", "unreachable"}}));
  // The same null as after a successful post: a caller cannot learn from the answer that the event
  // was lost.
  EXPECT_EQ(call("hub_post_event", Json{{"hookEventType", "x"}, {"payload", Json::object()}}), Json(nullptr));
  EXPECT_FALSE(call("hub_get_recent"));
}

// The cards read event lists past the suite's default reply cap of 8 MiB.
using HubCommands = LinkFixture;

// Sends one text of 9 MiB through the whole path, from the peer's reply to the command's answer,
// to show that the client's cap for event lists is above the default.
TEST_F(HubCommands, AnEventListOfNineMebibytesReachesTheCards) {
  // 9 << 20 is 9,437,184 characters against a cap of 8,388,608 bytes. The letter needs no JSON
  // escape, so the body is only the quotes and brackets longer.
  const std::string text(std::size_t{9} << 20, 'e');
  auto peer = hub({route("GET", "/events/recent", Json::array({text}).dump())});
  ASSERT_TRUE(peer);
  connect_to(*peer);
  auto answer = call("hub_get_recent");
  // Shortened, so that an error quoting the body cannot flood the test's output.
  ASSERT_TRUE(answer) << answer.error().substr(0, 200);
  ASSERT_EQ(answer->size(), 1u);
  // Comparing sizes keeps a failure message to two numbers where comparing the strings could print
  // megabytes.
  EXPECT_EQ((*answer)[0].get<std::string>().size(), text.size());
}

// Both routes take the request and never reply, so only the client's own limits can end the calls.
// They must end in the same way as for a hub that is down: false for ping, an error for the list.
TEST_F(WithoutHub, AHubThatNeverAnswersEndsTheCallAtItsTimeLimit) {
  auto peer = hub({{.method = "GET", .path = "/health", .never_answer = true},
                   {.method = "GET", .path = "/events/recent", .never_answer = true}});
  ASSERT_TRUE(peer);
  connect_to(*peer);
  // The steady clock, as a change of the system's time would distort the measurement.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("hub_ping"), Json(false));
  EXPECT_FALSE(call("hub_get_recent"));
  // Far above the 1 s and 2 s limits connect_to sets, so a slow machine does not fail the test,
  // yet low enough to catch a call that falls back to a much longer wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

using LinkCommands = LinkFixture;

// Follows one connection from hub_configure to hub_disconnect and checks each effect in both
// directions: the client in use, the relay, the saved file and the event the hub is sent. The peer
// has no /stream route, so the relay runs here without ever opening its stream.
TEST_F(LinkCommands, ConfigureConnectsSavesAndAnnouncesDisconnectUndoesIt) {
  auto peer = hub({route("POST", "/events"), route("GET", "/health")});
  ASSERT_TRUE(peer);
  const Json args = {{"host", "127.0.0.1"}, {"port", peer->port()}, {"certPem", peer->cert_pem()}, {"token", kToken}};
  ASSERT_EQ(call("hub_configure", args), Json(nullptr));
  const std::string host_port = "127.0.0.1:" + std::to_string(peer->port());
  EXPECT_EQ(call("hub_host"), Json(host_port));
  // Eight bullets stand for the nine characters of "hub-token": no part of the token shows.
  EXPECT_EQ(call("hub_token_preview"), Json("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                                            "\xE2\x80\xA2\xE2\x80\xA2"));
  EXPECT_EQ(call("hub_ping"), Json(true));
  // True even though the stream cannot open: it tells that the relay exists, not that it is
  // connected.
  EXPECT_TRUE(link->shared()->relay.running());
  // The file holds the token in readable form, as the load below shows, so only its owner may read
  // or write it.
  EXPECT_EQ(core::testing::file_mode(data_dir / "hub_config.json"), 0600u);
  // Read back through the loader, which shows that the saved file can be used again and not merely
  // that it exists.
  auto saved = load_hub_config(data_dir);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->token, kToken);
  EXPECT_EQ(saved->ports.api, peer->port());

  // The test polls for the event, since the command may return before the peer has recorded it.
  // The ping above and the relay's attempts are not counted.
  ASSERT_TRUE(eventually([&] { return posted(*peer).size() == 1; }));
  EXPECT_EQ(posted(*peer)[0], (Json{{"source_app", "Tessaly"},
                                    {"session_id", "canvas-session"},
                                    {"hook_event_type", "tessaly.hub.connected"},
                                    {"payload", {{"host", "127.0.0.1"}, {"port", peer->port()}}}}));

  // Relay, file and host are checked right after the call, without polling, so they must be gone
  // by the time it returns. Only the event may come later.
  ASSERT_EQ(call("hub_disconnect"), Json(nullptr));
  EXPECT_FALSE(link->shared()->relay.running());
  EXPECT_FALSE(std::filesystem::exists(data_dir / "hub_config.json"));
  EXPECT_EQ(call("hub_host"), std::unexpected(std::string("not configured")));
  // The farewell still reaches the old hub although the link no longer has a client for it.
  ASSERT_TRUE(eventually([&] { return posted(*peer).size() == 2; }));
  EXPECT_EQ(posted(*peer)[1]["hook_event_type"], "tessaly.hub.disconnected");
  // Unlike the connected event, this one names neither host nor port.
  EXPECT_EQ(posted(*peer)[1]["payload"], Json::object());

  // Nothing left to disconnect: nothing sent.
  ASSERT_EQ(call("hub_disconnect"), Json(nullptr));
  // That nothing is sent cannot be polled for, so a stray post is given a fixed time to arrive
  // before the count is checked again.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(posted(*peer).size(), 2u);
}

// Three attempts fail for different reasons: a certificate that cannot be decoded, a port out of
// range and no file to import. After them the first client must still be in place, with nothing
// saved and nothing sent.
TEST_F(LinkCommands, AFailedConfigureOrReimportKeepsTheConnection) {
  auto peer = hub({route("POST", "/events")});
  ASSERT_TRUE(peer);
  connect_to(*peer);
  const std::string host_port = "127.0.0.1:" + std::to_string(peer->port());
  auto bad = call("hub_configure", {{"host", "h"}, {"port", 1}, {"certPem", "-----BEGIN-----\nno*\n"}, {"token", "t"}});
  EXPECT_EQ(bad, std::unexpected(std::string("decode hub cert PEM")));
  // 70000 is above 65535, the highest port number, so it is refused as an argument instead of
  // being cut down to 16 bits.
  auto out_of_range = call("hub_configure", {{"host", "h"}, {"port", 70000}, {"certPem", ""}, {"token", "t"}});
  ASSERT_FALSE(out_of_range);
  EXPECT_NE(out_of_range.error().find("invalid args `port`"), std::string::npos) << out_of_range.error();
  // The isolated environment starts without any hub's file, so there is nothing to import.
  EXPECT_EQ(call("hub_reimport"), std::unexpected(std::string("No hub config found")));
  // Answered from the client connect_to set, which shows that none of the attempts replaced or
  // cleared it.
  EXPECT_EQ(call("hub_host"), Json(host_port));
  EXPECT_FALSE(std::filesystem::exists(data_dir / "hub_config.json"));
  // hub_host needs no request, so even one entry here would mean that a failed attempt had
  // announced itself or started a relay.
  EXPECT_TRUE(peer->requests().empty());
}

// Two peers run side by side and are told apart by their ports. The link starts on one, the hub's
// file names the other, and hub_reimport must move the link to the second.
TEST_F(LinkCommands, ReimportTakesTheHubsFileOverAConnectionMadeByHand) {
  // No routes are needed: only the port and the certificate of each peer matter here.
  auto by_hand = hub({});
  auto from_hub = hub({});
  ASSERT_TRUE(by_hand && from_hub);
  connect_to(*by_hand);
  HubConfig config{"127.0.0.1", {from_hub->port()}, kToken, from_hub->cert_pem()};
  // The hub's file is made with the canvas's own writer, which names it hub_config.json, and then
  // renamed to client_config.json, the name under which the import finds it.
  ASSERT_TRUE(save_hub_config(env.data_home() / "pellmoor" / "tls", config));
  std::filesystem::rename(env.data_home() / "pellmoor" / "tls" / "hub_config.json",
                          env.data_home() / "pellmoor" / "tls" / "client_config.json");
  ASSERT_EQ(call("hub_reimport"), Json(nullptr));
  // The port is what proves the switch, as both peers share the same host.
  EXPECT_EQ(call("hub_host"), Json("127.0.0.1:" + std::to_string(from_hub->port())));
  EXPECT_TRUE(link->shared()->relay.running());
  // The path lies in the canvas's own data directory, not in the hub's directory the configuration
  // was imported from.
  EXPECT_EQ(call("hub_cert_path"), Json((data_dir / "tls" / "pellmoor.crt").string()));
}

}  // namespace
}  // namespace tessaly::hub
