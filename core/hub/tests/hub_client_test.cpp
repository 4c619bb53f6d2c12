// The suite's hub client against the real pellmoor on its fixed ports, in a
// private network namespace: the hub found through the client configuration
// it writes, a link entered by hand, the pinned certificate without a
// host-name check, the token, and the four requests the applications make;
// and the time limit against a hub that accepts and never answers.

#include "core/hub/hub_client.hpp"

#include <gtest/gtest.h>

#include <future>

#include "core/base/files.hpp"
#include "core/testing/fifo.hpp"
#include "core/hub/client_config.hpp"
#include "core/testing/pellmoor_hub.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace core::hub {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using namespace std::chrono_literals;

template <class T, class Start>
T wait_for(Start start) {
  std::promise<T> outcome;
  auto future = outcome.get_future();
  start([&outcome](T value) { outcome.set_value(std::move(value)); });
  return future.get();
}

HubClient::Answer health_of(const HubClient& hub) {
  return wait_for<HubClient::Answer>([&](auto done) { hub.health(std::move(done)); });
}

HubClient::JsonAnswer recent_of(const HubClient& hub, RecentEvents query) {
  return wait_for<HubClient::JsonAnswer>([&](auto done) { hub.recent_events(query, std::move(done)); });
}

class HubClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(hub.start(env.root() / "hub.pem")); }

  HubClient client(std::string host, std::optional<std::string> cert, std::string token) const {
    auto made = HubClient::create({.host = std::move(host), .token = std::move(token), .cert_pem = std::move(cert)},
                                  {.health = 5s, .post_event = 5s, .request = 5s});
    EXPECT_TRUE(made) << made.error().chain();
    return std::move(*made);
  }

  core::testing::IsolatedEnv env;
  core::testing::PellmoorHub hub;
};

TEST_F(HubClientTest, TheHubsOwnConfigurationAndALinkEnteredByHand) {
  auto detected = detect_hub();
  ASSERT_TRUE(detected);
  EXPECT_EQ(*detected->cert_pem, hub.cert_pem);
  EXPECT_EQ(*detected->token, hub.token);
  EXPECT_EQ(detected->api_port, kEventsPort);

  const fs::path file = env.root() / "hub.pem";
  struct Case {
    const char* what;
    std::string cert_path;
    std::string certificate;  // or the error
  } const cases[] = {
      {"a file", file.string(), hub.cert_pem},
      {"a blank path: the hub's own", "", hub.cert_pem},
      {"white space is blank", "  ", hub.cert_pem},
      {"a missing file", (env.root() / "none.pem").string(),
       "cannot read Pellmoor certificate at " + (env.root() / "none.pem").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    auto cert = manual_link_certificate(c.cert_path);
    EXPECT_EQ(cert ? *cert : cert.error().message(), c.certificate) << c.what;
  }

  // No hub file to take the certificate from: a blank path says what is missing.
  core::testing::ScopedEnvVar data_home("XDG_DATA_HOME", std::nullopt);
  EXPECT_FALSE(detect_hub());
  auto needed = manual_link_certificate("");
  ASSERT_FALSE(needed);
  EXPECT_EQ(needed.error().message(),
            "Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it writes "
            "client_config.json in ~/.local/share/pellmoor/tls/");
  EXPECT_EQ(read_client_config(env.home() / ".local/share" / kClientConfigFile).error().message(),
            "Pellmoor config not found at " + (env.home() / ".local/share" / kClientConfigFile).string() +
                ": No such file or directory");
}

TEST_F(HubClientTest, PostsRegistersAndReadsBackFromTheRealHub) {
  // Reached by a name its certificate does not carry: pinned, not checked.
  const HubClient pinned = client("127.0.0.2", hub.cert_pem, hub.token);
  auto healthy = health_of(pinned);
  ASSERT_TRUE(healthy) << healthy.error().message();
  EXPECT_TRUE(healthy->ok());

  auto posted = wait_for<HubClient::Answer>([&](auto done) {
    pinned.post_event({.source_app = "Probe app", .session_id = "s1", .hook_event_type = "first",
                       .payload = {{"n", 1}}, .timestamp = 1234},
                      std::move(done));
  });
  ASSERT_TRUE(posted && posted->ok()) << (posted ? posted->status_line() : posted.error().message());
  posted = wait_for<HubClient::Answer>([&](auto done) {
    pinned.post_event({.source_app = "Probe app", .session_id = "s1", .hook_event_type = "second"}, std::move(done));
  });
  ASSERT_TRUE(posted && posted->ok());
  auto registered = wait_for<HubClient::Answer>([&](auto done) {
    pinned.register_agent({{"schema_version", 1}, {"app", "Probe app"}, {"host", "localhost"},
                           {"ports", {{"api", 9}}}, {"cert_pem", hub.cert_pem}, {"token", "t"}, {"note", "n"}},
                          std::move(done));
  });
  ASSERT_TRUE(registered && registered->ok()) << (registered ? registered->status_line() : registered.error().message());

  // The blank in the source stays one query value.
  EXPECT_EQ(pinned.recent_events_path({.source_app = "Probe app", .limit = 5}),
            "/events/recent?source_app=Probe%20app&limit=5");
  auto events = recent_of(pinned, {.source_app = "Probe app", .limit = 5});
  ASSERT_TRUE(events) << events.error().message();
  ASSERT_EQ(events->size(), 2u) << events->dump();
  EXPECT_EQ((*events)[0]["hook_event_type"], "first");
  EXPECT_EQ((*events)[0]["timestamp"], 1234);
  EXPECT_EQ((*events)[0]["payload"], (core::json::OrderedJson{{"n", 1}}));
  EXPECT_EQ((*events)[1]["hook_event_type"], "second");
  EXPECT_EQ((*events)[1]["payload"], core::json::OrderedJson::object());
  auto latest = recent_of(pinned, {.limit = 1});
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->size(), 1u);

  // A token the hub refuses, another certificate, and no pinned one at all.
  auto refused = recent_of(client("127.0.0.1", hub.cert_pem, "wrong"), {.limit = 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "HTTP 401 Unauthorized for https://127.0.0.1:4001/events/recent?limit=1");
  auto other = core::tls::generate_self_signed({"127.0.0.1"});
  ASSERT_TRUE(other);
  for (const auto& cert : {std::optional<std::string>(other->cert_pem), std::optional<std::string>()}) {
    const HubClient stranger = client("127.0.0.1", cert, hub.token);
    EXPECT_FALSE(health_of(stranger));
    EXPECT_FALSE(stranger.health());
    EXPECT_FALSE(recent_of(stranger, {.limit = 1}));
  }
}

// What is planted at a certificate path is answered at once, and only a
// regular file of certificate size is read: a named pipe held up the
// health check and the event reads for good, and /dev/zero grew without end.
TEST(ManualLinkCertificate, OnlyARegularFileOfCertificateSizeIsRead) {
  core::testing::TempDir dir;
  const fs::path fifo = dir.path() / "hub.crt", large = dir.path() / "large.crt";
  ASSERT_TRUE(core::testing::make_fifo(fifo));
  ASSERT_TRUE(core::files::write_atomic(large, std::string((std::size_t{1} << 20) + 1, 'A'), 0644));
  const struct {
    fs::path path;
    std::string reason;
  } cases[] = {
      {fifo, "Is a named pipe, not a regular file"},
      {"/dev/zero", "Is a device, not a regular file"},
      {large, "File too large: over 1048576 bytes"},
  };
  for (const auto& c : cases) {
    auto answer = core::testing::answers_at_once({fifo}, [&] { return manual_link_certificate(c.path.string()); });
    ASSERT_TRUE(answer) << c.path << " held the read up";
    ASSERT_FALSE(*answer) << c.path;
    EXPECT_EQ(answer->error().message(), "cannot read Pellmoor certificate at " + c.path.string() + ": " + c.reason);
  }
}

// The same for the hub's client configuration, which every client reads.
TEST(ClientConfigFile, ANamedPipeThereIsNoHub) {
  core::testing::IsolatedEnv env;
  const auto path = client_config_path();
  ASSERT_TRUE(path && core::testing::make_fifo(*path));
  auto detected = core::testing::answers_at_once({*path}, [] { return detect_hub(); });
  ASSERT_TRUE(detected) << "the search for the hub held up";
  EXPECT_FALSE(*detected);
  auto read = core::testing::answers_at_once({*path}, [&] { return read_client_config(*path); });
  ASSERT_TRUE(read && !*read);
  EXPECT_EQ(read->error().message(),
            "Pellmoor config not found at " + path->string() + ": Is a named pipe, not a regular file");
}

TEST(HubClientLimits, AHubThatNeverAnswersCostsTheHealthLimit) {
  auto peer = fakes::FakePeer::start({{.method = "GET", .path = "/health", .never_answer = true}}, fakes::Scheme::https);
  ASSERT_TRUE(peer) << peer.error().chain();
  auto hub = HubClient::create({.host = "127.0.0.1", .port = (*peer)->port(), .token = "t", .cert_pem = (*peer)->cert_pem()},
                               {.health = 300ms});
  ASSERT_TRUE(hub);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hub->health());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // The health route needs no token, and gets none.
  ASSERT_EQ((*peer)->requests().size(), 1u);
  EXPECT_EQ((*peer)->requests()[0].header("authorization"), nullptr);
}

// A list of 9 MiB: past the suite's default cap, which every client but a
// reader of event lists keeps, and within the one such a reader passes.
TEST(HubClientLimits, OnlyAReaderOfEventListsTakesMoreThanTheDefaultCap) {
  const std::string list = Json::array({std::string(std::size_t{9} << 20, 'e')}).dump();
  auto peer = fakes::FakePeer::start({{.method = "GET", .path = "/events/recent", .body = list}}, fakes::Scheme::https);
  ASSERT_TRUE(peer) << peer.error().chain();
  const Link link{.host = "127.0.0.1", .port = (*peer)->port(), .token = "t", .cert_pem = (*peer)->cert_pem()};
  auto plain = HubClient::create(link);
  auto reader = HubClient::create(link, {.reply_cap = kEventListReplyCap});
  ASSERT_TRUE(plain && reader);
  auto refused = recent_of(*plain, {.limit = 1});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find(core::net::reply_over_cap(core::net::kDefaultReplyCap)), std::string::npos)
      << refused.error().message();
  auto read = recent_of(*reader, {.limit = 1});
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->size(), 1u);
}

}  // namespace
}  // namespace core::hub
