// The dictation endpoint on the wire, asked with curl over HTTPS (HTTP/1.1,
// and HTTP/2 opened by its preface), trusting only the canvas's certificate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "canvas/dictate/server.hpp"
#include "canvas/hub_link/hub_client.hpp"
#include "core/base/clock.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace tessaly::dictate {
namespace {

using namespace std::chrono_literals;
using core::json::Json;
using Emitted = core::shell::RecordingEmitter::Emitted;

struct Answer {
  int status = 0;
  std::string body;
  std::string headers;  // lower-cased names, as curl writes them for either protocol
  bool operator==(const Answer& o) const { return status == o.status && body == o.body; }
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.status << " \"" << a.body << "\""; }

class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    auto peer = fakes::FakePeer::start({{"POST", "/events", 200, {}, "{}"}}, fakes::Scheme::https);
    ASSERT_TRUE(peer) << peer.error().chain();
    hub_peer_ = std::move(*peer);
    core::testing::CapturedOutput quiet;
    auto listener = start(runtime_, data_dir_, events_, hub_, {.address = "127.0.0.1", .port = 0, .lan = {}});
    ASSERT_TRUE(listener);
    port_ = listener->port();
    token_ = core::files::read_file(data_dir_ / "tls" / "token").value_or("");
  }
  void TearDown() override { runtime_.stop(); }

  void link_hub() {
    auto client = hub::HubClient::create("127.0.0.1", hub_peer_->port(), hub_peer_->cert_pem(), "hub-token");
    ASSERT_TRUE(client) << client.error().chain();
    hub_->replace(std::make_shared<const hub::HubClient>(std::move(*client)));
  }

  // One request with curl; `body` goes on standard input.
  Answer ask(const std::string& protocol, const std::string& method, const std::string& path,
             const std::vector<std::string>& headers = {}, const std::string& body = "") const {
    core::testing::TempDir out;
    std::vector<std::string> argv = {"curl", "-s", protocol, "--max-time", "20", "-X", method, "--cacert",
                                     (data_dir_ / "tls" / "server.crt").string(), "-D", (out.path() / "h").string(),
                                     "-o", (out.path() / "b").string(), "-w", "%{http_code}"};
    for (const auto& h : headers) argv.insert(argv.end(), {"-H", h});
    if (!body.empty()) argv.insert(argv.end(), {"--data-binary", "@-"});
    argv.push_back("https://localhost:" + std::to_string(port_) + path);
    auto r = core::testing::run_command(argv, body);
    Answer a{std::atoi(r.out.c_str()), core::files::read_file(out.path() / "b").value_or(""),
             core::files::read_file(out.path() / "h").value_or("")};
    for (auto& c : a.headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a;
  }

  // The same over HTTP/2 from Python's h2: curl 7.88 takes the reset that
  // ends a body nobody reads (a reply before the body is in) for a failure.
  Answer ask_h2(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                const std::string& body) const {
    core::testing::TempDir out;
    EXPECT_TRUE(core::files::write_atomic(out.path() / "body", body, 0600));
    std::vector<std::string> argv = {"/usr/bin/python3", H2_REQUEST, std::to_string(port_), method, path,
                                     "--body-file", (out.path() / "body").string()};
    for (const auto& h : headers) argv.insert(argv.end(), {"-H", h});
    const std::string reply = core::testing::run_command(argv).out;
    const auto split = reply.find("\r\n\r\n");
    if (!reply.starts_with("HTTP/2 ") || split == std::string::npos) return {0, reply, ""};
    return {std::atoi(reply.c_str() + 7), reply.substr(split + 4), reply.substr(0, split)};
  }

  std::string bearer() const { return "Authorization: Bearer " + token_; }

  core::testing::IsolatedEnv env_;
  std::filesystem::path data_dir_ = env_.data_home() / "com.tindleworks.tessaly";
  std::shared_ptr<core::shell::RecordingEmitter> events_ = std::make_shared<core::shell::RecordingEmitter>();
  std::shared_ptr<hub::HubState> hub_ = std::make_shared<hub::HubState>();
  std::unique_ptr<fakes::FakePeer> hub_peer_;
  core::net::Runtime runtime_{2};
  std::uint16_t port_ = 0;
  std::string token_;
};

const std::vector<std::string> kProtocols = {"--http1.1", "--http2-prior-knowledge"};

Answer plain(int status, std::string body = "") { return {status, std::move(body), ""}; }

TEST_F(Endpoint, HealthForAnyoneAndItsMethods) {
  for (const auto& protocol : kProtocols) {
    const Answer health = ask(protocol, "GET", "/health");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(health.body, m, std::regex(R"(\{"app":"Tessaly","status":"ok","timestamp":(\d+)\})")))
        << protocol << " " << health.body;
    EXPECT_EQ(health.status, 200) << protocol;
    EXPECT_NEAR(std::stod(m[1].str()), static_cast<double>(core::unix_ms_now()), 60'000) << protocol;
    EXPECT_NE(health.headers.find("content-type: application/json"), std::string::npos) << protocol;
    EXPECT_NE(health.headers.find("access-control-allow-origin: *"), std::string::npos) << protocol;
    EXPECT_EQ(ask(protocol, "POST", "/health"), plain(405)) << protocol;
    EXPECT_EQ(ask(protocol, "POST", "/health", {bearer()}), plain(405)) << protocol;
  }
}

TEST_F(Endpoint, RefusalsAndTheirTexts) {
  const std::string json = "Content-Type: application/json";
  const std::string parse = "Failed to parse the request body as JSON: ";
  const std::string shape = "Failed to deserialize the JSON body into the target type: ";
  struct Case {
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::string body;
    Answer answer;
  };
  const std::string text = R"({"text":"hi"})";
  const std::vector<Case> cases = {
      {"POST", "/dictate", {json}, text, plain(401)},
      {"POST", "/dictate", {json, "Authorization: bearer " + token_}, text, plain(401)},
      {"POST", "/dictate", {json, "Authorization: Bearer  " + token_}, text, plain(401)},
      {"POST", "/dictate", {json, "Authorization: Bearer " + token_ + "0"}, text, plain(401)},
      {"POST", "/dictate", {json, "Authorization: Bearer 0123456789abcdef0123456789abcdef"}, text, plain(401)},
      {"GET", "/dictate", {}, "", plain(401)},
      {"GET", "/dictate", {bearer()}, "", plain(405)},
      {"GET", "/nowhere", {}, "", plain(401)},
      {"GET", "/nowhere", {bearer()}, "", plain(404)},
      {"POST", "/dictate", {bearer(), "Content-Type: text/plain"}, text,
       plain(415, "Expected request with `Content-Type: application/json`")},
      {"POST", "/dictate", {bearer()}, "", plain(415, "Expected request with `Content-Type: application/json`")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":)", plain(400, parse + "EOF while parsing a value at line 1 column 8")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":"a"} x)", plain(400, parse + "trailing characters at line 1 column 14")},
      {"POST", "/dictate", {bearer(), json}, R"(["a",true,1])", plain(400, parse + "trailing characters at line 1 column 11")},
      {"POST", "/dictate", {bearer(), json}, R"({"enter":true})",
       plain(422, shape + "missing field `text` at line 1 column 14")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":"a","enter":null})",
       plain(422, shape + "enter: invalid type: null, expected a boolean at line 1 column 24")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":"a","enter":"yes"})",
       plain(422, shape + "enter: invalid type: string \"yes\", expected a boolean at line 1 column 25")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":5})",
       plain(422, shape + "text: invalid type: integer `5`, expected a string at line 1 column 9")},
      {"POST", "/dictate", {bearer(), json}, R"({"text":"a","text":"b"})",
       plain(422, shape + "duplicate field `text` at line 1 column 22")},
      {"POST", "/dictate", {bearer(), json}, "[]",
       plain(422, shape + "invalid length 0, expected struct DictatePayload with 2 elements at line 1 column 2")},
      {"POST", "/dictate", {bearer(), json}, R"("words")",
       plain(422, shape + "invalid type: string \"words\", expected struct DictatePayload at line 1 column 7")},
      {"POST", "/dictate", {bearer(), json}, std::string(2'097'153, ' '),
       plain(413, "Failed to buffer the request body: length limit exceeded")},
  };
  for (const auto& protocol : kProtocols)
    for (const auto& c : cases) {
      const bool h2_body = protocol != "--http1.1" && !c.body.empty();
      EXPECT_EQ(h2_body ? ask_h2(c.method, c.path, c.headers, c.body) : ask(protocol, c.method, c.path, c.headers, c.body),
                c.answer)
          << protocol << " " << c.method << " " << c.path << " " << c.body.substr(0, 40);
    }
  // A preflight from any page is the CORS layer's, before the token is asked for.
  for (const auto& protocol : kProtocols)
    for (const char* path : {"/dictate", "/nowhere"}) {
      const Answer preflight = ask(protocol, "OPTIONS", path,
                                   {"Origin: https://elsewhere.example", "Access-Control-Request-Method: POST"});
      EXPECT_EQ(preflight, plain(200)) << protocol << path;
      EXPECT_NE(preflight.headers.find("access-control-allow-origin: *"), std::string::npos) << protocol << path;
      EXPECT_NE(preflight.headers.find("access-control-allow-methods: *"), std::string::npos) << protocol << path;
    }
  EXPECT_TRUE(events_->emitted().empty());
}

TEST_F(Endpoint, AcceptedTextBecomesTheInterfaceEventAndTheHubCount) {
  link_hub();
  const std::string json = "Content-Type: application/json; charset=utf-8";
  struct Case {
    std::string body;
    Json event;
    std::size_t words;
  };
  const std::vector<Case> cases = {
      {R"({"text":"hello world"})", {{"text", "hello world"}, {"enter", false}}, 2},
      {R"({"text":"","enter":true})", {{"text", ""}, {"enter", true}}, 0},
      // Further keys are not passed on.
      {R"({"text":"one","enter":false,"lang":"de"})", {{"text", "one"}, {"enter", false}}, 1},
      {R"(["by position"])", {{"text", "by position"}, {"enter", false}}, 2},
      {R"(["by position",true])", {{"text", "by position"}, {"enter", true}}, 2},
      {"{\"text\":\"Gr\xC3\xBC\xC3\x9F" "e\xC2\xA0" "dich\"}", {{"text", "Gr\xC3\xBC\xC3\x9F" "e\xC2\xA0" "dich"}, {"enter", false}}, 2},
  };
  std::vector<Emitted> expected_events;
  std::vector<Json> expected_posts;
  for (const auto& protocol : kProtocols)
    for (const auto& c : cases) {
      EXPECT_EQ(ask(protocol, "POST", "/dictate", {bearer(), json}, c.body), plain(200, R"({"ok":true})"))
          << protocol << " " << c.body;
      expected_events.push_back({std::nullopt, "murmelle:inject", c.event});
      expected_posts.push_back({{"source_app", "Tessaly"},
                                {"session_id", "canvas-session"},
                                {"hook_event_type", "tessaly.dictate.received"},
                                {"payload", {{"enter", c.event["enter"]}, {"word_count", c.words}}}});
    }
  EXPECT_EQ(events_->emitted(), expected_events);
  // The payload's keys in their documented order.
  EXPECT_EQ(events_->payload_texts().front(), R"({"text":"hello world","enter":false})");
  // Posted beside the replies, in no fixed order.
  const auto received = hub_peer_->wait_for(expected_posts.size(), 10s);
  std::vector<Json> posts;
  for (const auto& r : received) {
    EXPECT_EQ(r.target, "/events");
    EXPECT_EQ(r.header("authorization") ? *r.header("authorization") : "", "Bearer hub-token");
    posts.push_back(Json::parse(r.body));
  }
  auto by_text = [](std::vector<Json> v) {
    std::sort(v.begin(), v.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
    return v;
  };
  EXPECT_EQ(by_text(posts), by_text(expected_posts));
}

TEST_F(Endpoint, WithoutAHubLinkTheTextIsStillTaken) {
  EXPECT_EQ(ask("--http1.1", "POST", "/dictate", {bearer(), "Content-Type: application/json"}, R"({"text":"x"})"),
            plain(200, R"({"ok":true})"));
  EXPECT_EQ(events_->emitted().size(), 1u);
  EXPECT_TRUE(hub_peer_->requests().empty());
}

TEST(WordCount, RunsOfNonWhiteSpace) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {" \t\n\r\v\f ", 0},
      {"two words", 2},
      {"  lead and trail  ", 3},
      {"a\xC2\xA0" "b", 2},            // U+00A0 no-break space
      {"a\xE2\x80\x8B" "b", 1},        // U+200B zero-width space is no white space
      {"a\xE3\x80\x80" "b\xE2\x80\xA8" "c", 3},  // U+3000, U+2028
      {"a\xC2\x85" "b\xE1\x9A\x80" "c\xE2\x80\xAF" "d", 4},  // U+0085, U+1680, U+202F
      {"\xF0\x9F\x9A\x80 \xF0\x9F\x9A\x80", 2},  // four-byte characters
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(word_count(text), words) << text;
}

}  // namespace
}  // namespace tessaly::dictate
