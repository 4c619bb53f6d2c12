// The hub link against the real pellmoor: registration, the vault's events,
// the status task, the metrics export, and what a hub that is down, slow or
// presenting another certificate costs (log lines, never a wait).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <map>

#include "core/base/unique_fd.hpp"
#include "core/testing/captured_output.hpp"
#include "tests/fakes/endless_peer.hpp"
#include "vault/hub_link/hub_commands.hpp"
#include "vault/hub_link/hub_link.hpp"
#include "vault/hub_link/tests/real_hub.hpp"

namespace lockmere::hub::testing {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

// Exercises the path from the client configuration through HubClient or start_hub_link to what the
// hub stored, which events were raised and which lines were logged. A test that needs other
// settings rewrites the configuration before it connects. Sending happens in the background, so
// results are awaited with eventually or a future and not read straight after a call. The ports in
// the configuration decide who is reached: the real hub, a silent listener, an endless peer or
// nobody.
std::shared_ptr<SharedVault> temp_vault(const std::filesystem::path& dir) {
  auto manager = VaultManager::open(dir);
  // A fatal ASSERT works only in functions that return void, so this one records the failure with
  // EXPECT.
  EXPECT_TRUE(manager);
  return std::make_shared<SharedVault>(std::move(*manager));
}

// One fixed field is enough, since these tests look at how many secrets there are and not at their
// contents.
NewSecret secret(std::string name, SecretOrigin origin = SecretOrigin::human) {
  NewSecret s;
  s.name = std::move(name);
  s.fields = {{"value", "x"}};
  s.origin = origin;
  return s;
}

using HubLinkWithRealHub = RealHub;

TEST_F(HubLinkWithRealHub, RegistersAndPostsEventsThroughThePinnedCertificate) {
  // An address that the hub's certificate does not name: pinning ignores
  // host names, so the link works all the same.
  rewrite_config([](Json& doc) { doc["host"] = "127.0.0.2"; });
  // A copy left from an earlier hub is replaced.
  ASSERT_TRUE(core::files::create_dirs(hub_cert_copy_path().parent_path()));
  ASSERT_TRUE(core::files::write_secret_file(hub_cert_copy_path(), "stale"));

  auto client = HubClient::connect(context);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->base_url(), "https://127.0.0.2:4001");
  EXPECT_EQ(client->session_id().size(), 36u);
  auto copy = core::files::read_file(hub_cert_copy_path());
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, config.cert_pem);
  EXPECT_EQ(core::testing::file_mode(hub_cert_copy_path()), 0600u);

  // Taken ahead of the post, so that the event's own timestamp must lie between this reading and
  // the one made when it is checked.
  const std::int64_t before = core::unix_ms_now();
  client->register_with_hub();
  client->post_event("lockmere.secret.added", {{"name", "github"}});

  Json posted;
  // The event is copied out of the polling lambda, so the checks below work on one fixed result
  // and do not ask the hub again.
  ASSERT_TRUE(eventually([&] {
    auto found = recent_of_type("Lockmere", "lockmere.secret.added");
    if (found.empty()) return false;
    posted = found.back();
    return true;
  }));
  EXPECT_EQ(posted["source_app"], "Lockmere");
  EXPECT_EQ(posted["session_id"], client->session_id());
  EXPECT_EQ(posted["payload"], (Json{{"name", "github"}}));
  EXPECT_GE(posted["timestamp"].get<std::int64_t>(), before);
  EXPECT_LE(posted["timestamp"].get<std::int64_t>(), core::unix_ms_now());

  std::optional<std::vector<std::string>> agent;
  // The assignment inside the condition keeps the row that ended the wait. Its columns 1 to 3 hold
  // the host, the ports as JSON text and the vault's certificate.
  ASSERT_TRUE(eventually([&] { return (agent = registered("Lockmere")).has_value(); }));
  EXPECT_EQ((*agent)[1], "localhost");
  EXPECT_EQ(Json::parse((*agent)[2]), (Json{{"health", 5004}}));
  EXPECT_EQ((*agent)[3], identity.cert_pem);
  // Once for the registration, once for the event.
  EXPECT_TRUE(eventually([&] { return count_of(*events, "hub:tx") == 2; }));
}

TEST_F(HubLinkWithRealHub, AnEventAnsweredWithAnErrorStillLightsTheLampARegistrationDoesNot) {
  rewrite_config([](Json& doc) { doc["token"] = "00000000000000000000000000000000"; });
  core::testing::CapturedOutput output;
  auto client = HubClient::connect(context);
  ASSERT_TRUE(client);
  client->register_with_hub();
  // The log line shows that the registration has been answered. Only then does a count of 0 mean
  // that it raised no event, and the single "hub:tx" further down must come from the post.
  ASSERT_TRUE(eventually([&] {
    return output.err().find("[lockmere/hub] Register returned HTTP 401 Unauthorized\n") != std::string::npos;
  })) << output.err();
  EXPECT_EQ(count_of(*events, "hub:tx"), 0u);
  client->post_event("lockmere.vault.locked", Json::object());
  EXPECT_TRUE(eventually([&] { return count_of(*events, "hub:tx") == 1; }));
  // The count above has reached 1, so the hub's answer is in and an empty list means that the
  // event was refused, not that it is still on its way.
  EXPECT_TRUE(recent("Lockmere").empty());
  EXPECT_FALSE(registered("Lockmere"));
}

TEST_F(HubLinkWithRealHub, SkipsRegistrationWithoutAnIdentity) {
  core::testing::CapturedOutput output;
  // A copy, so that taking the identity away leaves the fixture's own context as it was.
  auto c = std::make_shared<HubContext>(*context);
  c->identity = [] { return std::optional<VaultIdentity>(); };
  auto client = HubClient::connect(c);
  // Connecting succeeds without an identity; only the registration needs one.
  ASSERT_TRUE(client);
  client->register_with_hub();
  ASSERT_TRUE(eventually([&] {
    return output.err().find("[lockmere/hub] No Lockmere identity yet \xE2\x80\x94 skipping registration\n") !=
           std::string::npos;
  }));
  EXPECT_FALSE(registered("Lockmere"));
  EXPECT_EQ(count_of(*events, "hub:tx"), 0u);
}

TEST_F(HubLinkWithRealHub, StatusTaskReportsTheLockStateAndStopsAtOnce) {
  HubLinkState state{.context = context};
  auto vault = temp_vault(env.root() / "vault");
  // Only the status reports run at a short interval. The hour keeps the periodic export out of the
  // test.
  auto link = start_hub_link(state, vault, {.status_interval = 100ms, .export_options = {.interval = 1h}});
  ASSERT_TRUE(link) << link.error().chain();
  ASSERT_TRUE(state.slot->get());

  // Reports repeat, and older ones stay in the list, so any stored report with this payload will
  // do.
  auto status_with = [&](const Json& payload) {
    return eventually([&] {
      for (const auto& e : recent_of_type("Lockmere", "lockmere.vault.status"))
        if (e["payload"] == payload) return true;
      return false;
    });
  };
  // Waited for before the unlock below, because a report of the locked state can only be made
  // while the vault is still locked.
  EXPECT_TRUE(status_with({{"locked", true}, {"secret_count", 0}}));
  {
    // The block bounds how long the vault is held. The status task takes the same lock for each
    // report, so holding it during the wait below would keep the awaited report from being made.
    auto manager = vault->lock();
    ASSERT_TRUE(manager->unlock("correct horse"));
    ASSERT_TRUE(manager->add_secret(secret("a")));
    ASSERT_TRUE(manager->add_secret(secret("b", SecretOrigin::claude)));
  }
  EXPECT_TRUE(status_with({{"locked", false}, {"secret_count", 2}}));

  // An interval far beyond the test: only the wake at shutdown ends it soon.
  auto idle = start_hub_link(state, vault, {.status_interval = 1h, .export_options = {.interval = 1h}});
  ASSERT_TRUE(idle);
  const auto start = std::chrono::steady_clock::now();
  // Each reset has to wake and join its status thread. This one is in an hour's pause, so
  // finishing within 5 s shows that the wake works.
  idle->reset();
  link->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(HubLinkWithRealHub, ExportsTheInstrumentsAsMetricRows) {
  rewrite_config([](Json& doc) { doc["host"] = "127.0.0.2"; });
  HubLinkState state{.context = context};
  using enum SecretOrigin;
  std::vector<SecretMetadata> secrets;
  // Three human and two claude secrets make a total of 5, and the claude origin is counted under
  // "lockmere.secrets.agent".
  for (auto origin : {human, human, human, claude, claude}) secrets.push_back({.origin = origin});
  // The instruments are set directly and before the link starts, so the first export already
  // carries them. The vault handed to the link is never unlocked, yet "lockmere.vault.unlocked" is
  // expected to be 1: the export reads the instruments, not the vault.
  state.metrics->gauges->recount(secrets);
  state.metrics->gauges->set_unlocked(true);
  state.metrics->secrets_added.add();
  state.metrics->secrets_added.add();
  state.metrics->secrets_modified.add();

  auto link = start_hub_link(state, temp_vault(env.root() / "vault"),
                             {.status_interval = 1h, .export_options = {.interval = 100ms}});
  ASSERT_TRUE(link) << link.error().chain();

  // The newest value of each metric the hub stored.
  auto latest = [&] {
    // A later entry overwrites an earlier one of the same name, so this relies on the list running
    // from oldest to newest.
    std::map<std::string, Json> values;
    for (const auto& e : recent_of_type("unknown_service", "otlp.metric"))
      values[e["payload"]["metric_name"].get<std::string>()] = e["payload"]["value"];
    return values;
  };
  // The whole map is compared, so a row for "lockmere.secrets.removed", which has not been added
  // to yet, would fail the test.
  const std::map<std::string, Json> expected = {
      {"lockmere.secrets.total", 5},  {"lockmere.secrets.human", 3},   {"lockmere.secrets.agent", 2},
      {"lockmere.secrets.shared", 0}, {"lockmere.vault.unlocked", 1},  {"lockmere.secrets.added", 2},
      {"lockmere.secrets.modified", 1},
  };
  EXPECT_TRUE(eventually([&] { return latest() == expected; })) << Json(latest()).dump();

  // Each interval exports the current values again.
  state.metrics->gauges->set_unlocked(false);
  // The first add makes this counter appear in the export. It leaves the total alone, which stays
  // at 5 until the next recount.
  state.metrics->secrets_removed.add();
  EXPECT_TRUE(eventually([&] {
    // Looking up a name that has not arrived yet inserts a null into this local copy. The
    // comparison is then false and the wait goes on.
    auto now = latest();
    return now["lockmere.vault.unlocked"] == 0 && now["lockmere.secrets.removed"] == 1 &&
           now["lockmere.secrets.total"] == 5;
  })) << Json(latest()).dump();
}

// A listener that takes connections and never says a word: a hub that hangs.
class SilentListener {
 public:
  // Nothing calls accept: the kernel completes up to about 16 waiting connections by itself, so a
  // client connects and then gets no answer until its own limit ends the wait. The port is the one
  // the "SilentHub" row writes into the configuration.
  SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(4999);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_.get(), 16) == 0;
  }
  // The constructor cannot return a failure, such as the port being in use, so a test has to ask
  // here before it relies on the listener.
  bool ok() const { return ok_; }

 private:
  core::UniqueFd fd_;
  bool ok_ = false;
};

struct BrokenHub {
  const char* name;
  // Changes the hub's client configuration.
  std::function<void(Json&)> change;
  // What the health check and every failure line say.
  const char* error;
};

class HubLinkWithBrokenHub : public RealHub, public ::testing::WithParamInterface<BrokenHub> {};

// Runs the link's three kinds of request and then the exporter against a hub that cannot answer
// properly. The calls themselves must return at once; the failures arrive later, the health
// check's through its callback and the rest as log lines.
TEST_P(HubLinkWithBrokenHub, FailsWithClearLinesAndNeverWaits) {
  const auto& c = GetParam();
  SilentListener silent;
  ASSERT_TRUE(silent.ok());
  auto other = core::tls::generate_self_signed({"localhost", "127.0.0.1"});
  ASSERT_TRUE(other);
  rewrite_config([&](Json& doc) {
    c.change(doc);
    // The table cannot hold a certificate that is generated at run time, so a row writes the
    // marker "other" and it is exchanged here.
    if (doc["cert_pem"] == "other") doc["cert_pem"] = other->cert_pem;
  });
  // The reader's limit shortens the exporter's own.
  ::setenv("OTEL_METRIC_EXPORT_TIMEOUT", "300", 1);
  core::testing::CapturedOutput output;
  auto c_ctx = make_context({.register_delay = 0ms, .register_timeout = 300ms, .post_timeout = 300ms,
                             .health_timeout = 300ms});
  auto client = HubClient::connect(c_ctx);
  ASSERT_TRUE(client);

  const auto start = std::chrono::steady_clock::now();
  client->register_with_hub();
  client->post_event("lockmere.vault.locked", Json::object());
  std::promise<core::Status> health;
  // The callback refers to the local promise. The get() below returns only once the callback has
  // set it, so the promise is still alive at that point.
  client->check_health([&](core::Status s) { health.set_value(std::move(s)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a call waited for the network";

  auto checked = health.get_future().get();
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message().find(c.error), std::string::npos) << checked.error().message();

  // Built after the configuration was rewritten, so the exporter meets the same broken hub. The 20
  // ms interval makes its first failure come soon.
  auto exporter = telemetry::init(std::make_shared<telemetry::Metrics>(), {.interval = 20ms});
  ASSERT_TRUE(exporter && *exporter);

  // The health line is known in full because the callback delivered the same message. The others
  // are checked up to the point where the error text or the port begins.
  const std::string lines[] = {
      "[lockmere/hub] health check failed (" + client->base_url() + "/health): " + checked.error().message() + "\n",
      "[lockmere/hub] post_event(lockmere.vault.locked) failed: ",
      "[lockmere/hub] Register failed: ",
      "[lockmere/telemetry] export to https://127.0.0.1:",
  };
  for (const auto& line : lines)
    EXPECT_TRUE(eventually([&] { return output.err().find(line) != std::string::npos; })) << line << output.err();
  EXPECT_NE(output.err().find(c.error), std::string::npos);
  // Without any HTTP answer not even the post raises "hub:tx", unlike a post that the hub answers
  // with an error status.
  EXPECT_EQ(events->emitted().size(), 0u);
}

// The first row leaves the ports alone, so the real hub is reached and only the pinned certificate
// is wrong. The second names ports on which nothing is expected to listen, and the third uses the
// silent listener's port for both services.
const BrokenHub broken_hubs[] = {
    {"AnotherCertificate", [](Json& doc) { doc["cert_pem"] = "other"; }, "SSL"},
    {"NothingListening",
     [](Json& doc) {
       doc["ports"]["api"] = 1;
       doc["ports"]["otlp"] = 2;
     },
     "Couldn't connect to server"},
    {"SilentHub",
     [](Json& doc) {
       doc["ports"]["api"] = 4999;
       doc["ports"]["otlp"] = 4999;
     },
     "timed out"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HubLinkWithBrokenHub, ::testing::ValuesIn(broken_hubs),
                         [](const auto& info) { return std::string(info.param.name); });

// The replies have no end, so the cap on a reply's size must end each request. The limits of 20 s
// are long so that the clock does not do it first.
TEST_F(HubLinkWithRealHub, AHubThatNeverStopsAnsweringCostsBoundedReadsOnAFewConnections) {
  fakes::EndlessPeer endless(fakes::Endless::body);
  rewrite_config([&](Json& doc) {
    doc["ports"]["api"] = endless.port();
    // Pinning the peer's own certificate lets the TLS handshake succeed, so the test gets as far
    // as the reply's body.
    doc["cert_pem"] = endless.cert_pem();
  });
  core::testing::CapturedOutput output;
  auto client = HubClient::connect(
      make_context({.register_delay = 0ms, .register_timeout = 20s, .post_timeout = 20s, .health_timeout = 20s}));
  ASSERT_TRUE(client);
  // Together with the health check this makes 13 requests, more than the link may have open at
  // once, so some have to wait for a connection.
  constexpr int posts = 12;
  for (int i = 0; i < posts; ++i) client->post_event("lockmere.vault.locked", Json::object());
  std::promise<core::Status> health;
  client->check_health([&](core::Status s) { health.set_value(std::move(s)); });

  const std::string over_cap = core::net::reply_over_cap(core::net::kDefaultReplyCap);
  auto checked = health.get_future().get();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), over_cap);
  const std::string failed = "[lockmere/hub] post_event(lockmere.vault.locked) failed: " + over_cap + "\n";
  auto failures = [&] {
    std::size_t n = 0;
    // Counts the complete failure lines, one for each post. The output is read anew at each look
    // because it grows while requests fail.
    for (auto at = output.err().find(failed); at != std::string::npos; at = output.err().find(failed, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(eventually([&] { return failures() == posts; })) << output.err();
  // The counters are read only after the last connection has closed, so that they are final.
  EXPECT_TRUE(eventually([&] { return endless.connections().open == 0; }));
  const auto seen = endless.connections();
  // Every broken-off connection was closed, and the next request opened a
  // fresh one; never more at once than the link's pool. The peer notices a
  // close only at its next write: on a loaded machine that can come after
  // the next two accepts, while a link without its pool would hold all 13.
  EXPECT_EQ(seen.accepted, posts + 1);
  EXPECT_LE(seen.max_open, static_cast<int>(kHubConnections) + 2);
  // The peer counts what it sent, which exceeds what the client read by whatever was still in
  // buffers when the connection closed. 32 << 20 allows 33,554,432 bytes for that.
  EXPECT_LT(seen.max_sent, static_cast<long long>(core::net::kDefaultReplyCap) + (32ll << 20));
  EXPECT_EQ(events->emitted().size(), 0u);
}

}  // namespace
}  // namespace lockmere::hub::testing
