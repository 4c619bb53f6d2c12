// Serving requests over both protocols with outside clients: HEAD, the body
// limit while receiving, protocol detection and answers that come later.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/net/request_reading.hpp"
#include "server_harness.hpp"

namespace core::net {
namespace {

using testing::Call;
using testing::Protocol;

// Starts real TLS servers on loopback ports and queries them with curl and Python clients run as
// separate processes, so that replies are judged as they arrive on the wire. Most routes come from
// sample_router(); the tests of late answers build their own, with handlers that reply from a
// detached thread. The OverProtocol tests run once over HTTP/1.1 and once over HTTP/2 and expect
// the same replies from both, while the Server tests look at connections, streams and the choice
// of protocol.
struct Note {
  std::string text;
  static const core::json::RecordSchema<Note>& schema() {
    static const core::json::RecordSchema<Note> s{"Note", {core::json::field("text", &Note::text)}};
    return s;
  }
};

Router sample_router() {
  RouteSet set;
  set.route("GET", "/page", [](Request&) { return Response::text(200, "twelve bytes"); });
  set.route("POST", "/notes", [](Request& req) {
    auto note = read_json<Note>(req);
    // The error is already a complete reply, status and text included, and goes out as it is.
    if (!note) return note.error();
    // The size is that of the raw body, so it counts padding that the parsed note no longer shows.
    return Response::json(201, "{\"text\":\"" + note->text + "\",\"size\":" + std::to_string(req.body.size()) + "}");
  });
  set.route("GET", "/big", [](Request&) {
    std::string body;
    // Numbered lines make each part of the body distinct, so a lost or swapped chunk shows up; a
    // run of one letter would hide it.
    for (int i = 0; body.size() < 1'500'000; ++i) body += std::to_string(i) + "\n";
    return Response::text(200, std::move(body));
  });
  set.route("POST", "/count", [](Request& req) { return Response::text(200, std::to_string(req.body.size())); });
  Router router;
  router.join(std::move(set));
  return router;
}

class OverProtocol : public ::testing::TestWithParam<Protocol> {};

TEST_P(OverProtocol, HeadIsServedByTheGetRouteWithoutBody) {
  testing::TestServer server(sample_router());
  auto reply = testing::call(GetParam(), server.port(), Call{"HEAD", "/page"});
  EXPECT_EQ(reply.status, 200);
  // HEAD must declare the length GET would send, the 12 characters of the page, though no body
  // follows. A missing header reads as an empty string here and fails the comparison.
  EXPECT_EQ(reply.headers["content-length"], "12");
  EXPECT_EQ(reply.body, "");
}

TEST_P(OverProtocol, SendsBodiesLargerThanAFlowControlWindow) {
  testing::TestServer server(sample_router());
  auto reply = testing::call(GetParam(), server.port(), Call{"GET", "/big"});
  EXPECT_EQ(reply.status, 200);
  // An HTTP/2 flow-control window starts at 65,535 bytes by default, so a body of this size
  // normally gets through only if the server stops and resumes as the client grants more.
  ASSERT_GE(reply.body.size(), 1'500'000u);
  EXPECT_TRUE(reply.body.starts_with("0\n1\n2\n"));
  EXPECT_EQ(reply.headers["content-length"], std::to_string(reply.body.size()));
  // Every line in order: no chunk lost, repeated or reordered.
  std::size_t expected = 0, pos = 0;
  while (pos < reply.body.size()) {
    auto nl = reply.body.find('\n', pos);
    // ASSERT rather than EXPECT, to end at the first bad line. It also ends the loop when the
    // final newline is missing: nl is then npos, pos wraps to 0, and the line "0" no longer
    // matches the expected number.
    ASSERT_EQ(reply.body.substr(pos, nl - pos), std::to_string(expected++));
    pos = nl + 1;
  }
}

TEST_P(OverProtocol, EnforcesTheBodyLimitWhileReceiving) {
  testing::TestServer server(sample_router());
  const std::string json = "Content-Type: application/json";
  // The JSON has 13 characters, so the blanks fill the body to exactly kBodyLimit, the 2097152
  // that the reply reports.
  std::string padded = R"({"text":"hi"})" + std::string(kBodyLimit - 13, ' ');

  auto at_limit = testing::call(GetParam(), server.port(), Call{"POST", "/notes", {json}, std::nullopt, padded});
  EXPECT_EQ(at_limit.status, 201);
  EXPECT_EQ(at_limit.body, "{\"text\":\"hi\",\"size\":2097152}");

  // The body is a run of x, which is not JSON either: a 413 instead of a 400 shows that the size
  // is judged before the syntax.
  auto over = testing::call(GetParam(), server.port(), Call{"POST", "/notes", {json}, kBodyLimit + 1});
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(over.headers["content-type"], "text/plain; charset=utf-8");
  // Without a declared length the limit is found while the body arrives.
  Call unsized{"POST", "/notes", {json}, kBodyLimit + 1};
  unsized.unsized = true;
  EXPECT_EQ(testing::call(GetParam(), server.port(), unsized).status, 413);

  // A route that reads no JSON sees how much was kept: never past the limit,
  // with or without a declared length.
  for (bool declared : {true, false}) {
    Call count{"POST", "/count", {}, kBodyLimit + 1};
    count.unsized = !declared;
    auto counted = testing::call(GetParam(), server.port(), count);
    // Going over the limit does not refuse the request by itself: the route still runs and answers
    // 200, and it is read_json that turns the excess into a 413.
    EXPECT_EQ(counted.status, 200) << declared;
    EXPECT_LE(std::stoul(counted.body), kBodyLimit) << declared;
  }

  auto small = testing::call(GetParam(), server.port(), Call{"POST", "/notes", {json}, std::nullopt, R"({"text":"ok"})"});
  EXPECT_EQ(small.status, 201);
}

TEST_P(OverProtocol, RejectsUnreadableBodiesWithTheSameReplies) {
  testing::TestServer server(sample_router());
  struct Case {
    const char* type;
    const char* body;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"Content-Type: text/plain", R"({"text":"a"})", 415, "Expected request with `Content-Type: application/json`"},
      {"Content-Type: application/json", R"({"text":"a"} x)", 400,
       "Failed to parse the request body as JSON: trailing characters at line 1 column 14"},
      {"Content-Type: application/json", R"({"text":1})", 422,
       "Failed to deserialize the JSON body into the target type: text: invalid type: integer `1`, expected a string "
       "at line 1 column 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto reply = testing::call(GetParam(), server.port(), Call{"POST", "/notes", {c.type}, std::nullopt, c.body});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.text);
    EXPECT_EQ(reply.headers["content-type"], "text/plain; charset=utf-8");
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so testing::name(), with
// its slash and dot, would not do.
INSTANTIATE_TEST_SUITE_P(Both, OverProtocol, ::testing::Values(Protocol::http1, Protocol::http2),
                         [](const auto& info) { return info.param == Protocol::http1 ? "http1" : "http2"; });

TEST(Server, ChoosesTheProtocolByPrefaceNotByNegotiation) {
  testing::TestServer server(sample_router());
  auto h2 = testing::run({"/usr/bin/python3", (testing::kScripts / "h2_request.py").string(),
                          std::to_string(server.port()), "GET", "/page"});
  EXPECT_TRUE(h2.out.starts_with("HTTP/2 200\r\n")) << h2.out;
  EXPECT_TRUE(h2.out.ends_with("\r\n\r\ntwelve bytes")) << h2.out;
  auto prior = testing::run({"curl", "-sk", "-i", "--http2-prior-knowledge",
                             "https://127.0.0.1:" + std::to_string(server.port()) + "/page"});
  EXPECT_TRUE(prior.out.starts_with("HTTP/2 200")) << prior.out;
  // A client that asks for HTTP/2 in the handshake is not offered it.
  auto negotiated = testing::run({"curl", "-sk", "-i", "--http2", "https://127.0.0.1:" + std::to_string(server.port()) + "/page"});
  EXPECT_TRUE(negotiated.out.starts_with("HTTP/1.1 200")) << negotiated.out;
}

// An error answer keeps the connection too, its unread body drained; only a
// body that cannot be (too large) closes it.
TEST(Server, KeepsHttp1ConnectionsOpenBetweenRequests) {
  testing::TestServer server(sample_router());
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
  core::testing::TempDir dir;
  const auto large = dir.path() / "large";
  // 3 MiB, past the limit of 2 MiB. The temporary stream is closed at the end of the statement, so
  // the file is complete before curl reads it. The case that sends it passes an empty Expect
  // header, which keeps curl from waiting for a 100 Continue before the body.
  std::ofstream(large) << std::string(3 << 20, 'x');
  struct Case {
    std::vector<std::string> first;  // curl's options for the first request
    std::string expected;            // both answers, each with the connections curl opened for it
  } cases[] = {
      {{base + "/page"}, "twelve bytes[200 1]twelve bytes[200 0]"},
      {{"-d", R"({"text":"lost"})", base + "/nowhere"}, "[404 1]twelve bytes[200 0]"},
      {{"-d", R"({"text":"lost"})", base + "/page"}, "[405 1]twelve bytes[200 0]"},
      {{"-H", "Content-Type: text/plain", "-d", "{}", base + "/notes"},
       "Expected request with `Content-Type: application/json`[415 1]twelve bytes[200 0]"},
      {{"-H", "Expect:", "-H", "Content-Type: application/json", "--data-binary", "@" + large.string(), base + "/notes"},
       "Failed to buffer the request body: length limit exceeded[413 1]twelve bytes[200 1]"},
  };
  for (const auto& c : cases) {
    // curl counts the connections it had to open for each transfer.
    std::vector<std::string> argv = {"curl", "-sk", "--http1.1", "-w", "[%{http_code} %{num_connects}]"};
    argv.insert(argv.end(), c.first.begin(), c.first.end());
    // Both transfers run in one curl process, or there would be no connection to reuse. After
    // --next curl starts with fresh options, so those of the first transfer are given again. A
    // count of 0 means the connection was kept, 1 that a new one was opened.
    for (std::string arg : {"--next", "-sk", "--http1.1", "-w", "[%{http_code} %{num_connects}]"}) argv.push_back(arg);
    argv.push_back(base + "/page");
    EXPECT_EQ(testing::run(argv).out, c.expected) << c.expected;
  }
}

TEST(Server, AsyncAnswersDoNotHoldTheIoThread) {
  RouteSet set;
  set.route_async("GET", "/slow", [](Request, Responder respond) {
    std::thread([respond] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      respond(Response::text(200, "slow"));
    }).detach();
  });
  set.route("GET", "/fast", [](Request&) { return Response::text(200, "fast"); });
  Router router;
  router.join(std::move(set));
  testing::TestServer server(std::move(router), {}, 1);  // one I/O thread only

  auto slow = std::async(std::launch::async, [&] { return testing::call(Protocol::http1, server.port(), Call{"GET", "/slow"}); });
  // Gives the slow request time to reach the only I/O thread first; if the fast ones overtook it,
  // the test would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto protocol : {Protocol::http1, Protocol::http2}) {
    auto fast = testing::call(protocol, server.port(), Call{"GET", "/fast"});
    EXPECT_EQ(fast.body, "fast") << testing::name(protocol);
  }
  // A zero wait only asks whether the slow call is done. It must still be pending, which shows
  // that both fast calls finished within its five seconds.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the fast requests should finish while the slow one waits";
  EXPECT_EQ(slow.get().body, "slow");
}

TEST(Server, ServesHttp2StreamsOfOneConnectionIndependently) {
  RouteSet set;
  set.route_async("GET", "/slow/{n}", [](Request req, Responder respond) {
    // The request moves into the thread because its parameter is read 700 ms later, when the
    // handler has long returned.
    std::thread([req = std::move(req), respond] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      respond(Response::text(200, "slow " + *req.param("n")));
    }).detach();
  });
  set.route("GET", "/fast/{n}", [](Request& req) { return Response::text(200, "fast " + *req.param("n")); });
  Router router;
  router.join(std::move(set));
  testing::TestServer server(std::move(router));
  auto run = testing::run({"/usr/bin/python3", (testing::kScripts / "h2_streams.py").string(),
                           std::to_string(server.port()), "/slow/1", "/fast/2", "/nowhere", "/fast/3"});
  // The quick answers do not wait for the slow stream opened before them.
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Must stop the test on a wrong count, since the lines below index and sort four entries.
  ASSERT_EQ(got.size(), 4u) << run.out;
  EXPECT_EQ(got[3], "/slow/1 200 slow 1");
  // The three quick answers may finish in any order, so they are sorted before comparing; only the
  // slow one has a fixed place, the last.
  std::sort(got.begin(), got.begin() + 3);
  EXPECT_EQ(got[0], "/fast/2 200 fast 2");
  EXPECT_EQ(got[1], "/fast/3 200 fast 3");
  EXPECT_EQ(got[2], "/nowhere 404 ");
}

}  // namespace
}  // namespace core::net
