// The bridge as Claude Code runs it: /usr/bin/python3 mcp_proxy.py, JSON-RPC
// lines in and out, against an HTTPS server on the identity the kit made.
// Which replies come out, what the server is sent, and when a message is
// posted again.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <future>
#include <mutex>

#include "core/base/files.hpp"
#include "core/base/unique_fd.hpp"
#include "core/net/listener.hpp"
#include "core/proc/process.hpp"
#include "core/testing/process_memory.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/server_context.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"
#include "tests/fakes/stream_peer.hpp"

namespace sidecar_kit {
namespace {

using namespace core::net;
using namespace std::chrono_literals;

struct Seen {
  std::string target, authorization, content_type, accept, body;
};

struct Bridged {
  int code = -1;
  std::string out, err;
};

class McpProxyTest : public ::testing::Test {
 protected:
  // The profile's identity, made once, and its bridge, with client_config.json naming `port`.
  std::string install(const Profile& profile, std::uint16_t port) {
    const tls::Environment quiet{.lan_ip = [] { return std::nullopt; }, .print_line = [](std::string_view) {}};
    if (!std::filesystem::exists(tls::cert_path(profile))) EXPECT_TRUE(tls::generate_credentials(profile, quiet));
    EXPECT_TRUE(config::write_config(profile, {{"port", port}}));
    EXPECT_TRUE(tls::write_client_config(profile, quiet));
    EXPECT_TRUE(mcp_config::ensure_registered(profile, [](std::string_view) {}));
    return mcp_config::proxy_path(profile).string();
  }

  // A server on the profile's certificate whose /mcp/ answers through `answer_`.
  std::uint16_t serve(const Profile& profile, std::uint16_t port = 0) {
    install(profile, 1);
    auto context = core::tls::server_context(core::files::read_file(tls::cert_path(profile)).value(),
                                             core::files::read_file(tls::key_path(profile)).value());
    RouteSet set;
    set.route_async("POST", "/mcp/", [this](Request request, Responder respond) {
      auto header = [&](const char* name) { return request.headers.has(name) ? *request.headers.first(name) : ""; };
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.path, header("Authorization"), header("Content-Type"), header("Accept"), request.body});
      }
      answer_(request, std::move(respond));
    });
    Router router;
    router.join(std::move(set));
    ListenerOptions options{.address = "127.0.0.1", .port = port, .label = "mcp test"};
    auto started = Listener::start(runtime_, options, *context, std::make_shared<const Router>(std::move(router)));
    EXPECT_TRUE(started) << (started ? "" : started.error().message());
    listener_.emplace(std::move(*started));
    return listener_->port();
  }

  static Bridged run(const std::string& script, const std::string& input, std::vector<std::pair<std::string, std::string>> env = {}) {
    auto done = core::proc::run({.argv = {"/usr/bin/python3", script},
                                 .env_add = std::move(env),
                                 .input = core::proc::Input::text,
                                 .input_text = input,
                                 .time_limit = 20s});
    if (!done) return {};
    return {done->status.code, done->out, done->err};
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  core::testing::IsolatedEnv isolated_;
  std::function<void(Request&, Responder)> answer_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  Runtime runtime_{2};
  std::optional<Listener> listener_;
};

Response with_type(Response r, std::string type) {
  r.headers.set("Content-Type", std::move(type));
  return r;
}

TEST_F(McpProxyTest, RepliesAsTheServerGivesThem) {
  struct Case {
    const char* name;
    const Profile* profile;
    std::string input;
    Response response;
    std::string out;
    std::string err;
  };
  const std::string sse = "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"a\":\"\xC3\xA9\"}}\r\n\r\n"
                          "data: not json\n\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n";
  const Case cases[] = {
      {"notification", &thinkrel_profile(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n",
       Response::empty(202), "", ""},
      {"event stream of two", &thinkrel_profile(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n",
       with_type(Response::text(200, sse), "text/event-stream"),
       "{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": {\"a\": \"\\u00e9\"}}\n"
       "{\"jsonrpc\": \"2.0\", \"method\": \"notifications/progress\"}\n",
       ""},
      // A refusal by status is answered with its status and text, so the
      // caller never waits for a reply that will not come.
      {"error status with a JSON body", &thinkrel_profile(), R"({"jsonrpc":"2.0","id":"a","method":"x"})" "\n",
       Response::json(401, R"({"error":"unauthorized"})"),
       R"({"jsonrpc": "2.0", "id": "a", "error": {"code": -32603, "message": "HTTP 401: unauthorized"}})" "\n",
       "[thinkrel-proxy] error: HTTP 401: unauthorized\n"},
      {"error status without JSON", &thinkrel_profile(), R"({"jsonrpc":"2.0","id":2,"method":"x"})" "\n",
       Response::text(500, "oops"),
       R"({"jsonrpc": "2.0", "id": 2, "error": {"code": -32603, "message": "HTTP 500: oops"}})" "\n",
       "[thinkrel-proxy] error: HTTP 500: oops\n"},
      {"a call too large, Neurovel", &neurovel_profile(), R"({"jsonrpc":"2.0","id":0,"method":"x"})" "\n",
       Response::json(413, R"({"error":"request body too large"})"),
       R"({"jsonrpc": "2.0", "id": 0, "error": {"code": -32603, "message": "HTTP 413: request body too large"}})" "\n",
       "[neurovel-proxy] error: HTTP 413: request body too large\n"},
      {"a refused notification", &thinkrel_profile(), R"({"jsonrpc":"2.0","method":"notifications/x"})" "\n",
       Response::empty(413), "", "[thinkrel-proxy] error: HTTP 413: Payload Too Large\n"},
      // The server's own JSON-RPC answer to a refused message goes through.
      {"a JSON-RPC error with an error status", &neurovel_profile(), "[1]\n",
       with_type(Response::text(400, "data: {\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600}}\n\n"),
                 "text/event-stream"),
       "{\"jsonrpc\": \"2.0\", \"id\": null, \"error\": {\"code\": -32600}}\n", ""},
      // Neurovel's bridge takes replies from event lines only.
      {"whole body, Neurovel", &neurovel_profile(), R"({"jsonrpc":"2.0","id":3,"method":"x"})" "\n",
       Response::json(200, R"({"jsonrpc":"2.0","id":3,"result":{}})"), "", ""},
      // Lines that are not JSON are reported and answered by nothing; the next one goes on.
      {"bad lines", &thinkrel_profile(), "not json\n\n   \n\xFF\n" R"({"jsonrpc":"2.0","id":4,"method":"x"})" "\n",
       Response::json(200, R"({"jsonrpc":"2.0","id":4,"result":{}})"), "{\"jsonrpc\": \"2.0\", \"id\": 4, \"result\": {}}\n",
       "[thinkrel-proxy] error: Expecting value: line 1 column 1 (char 0)\n"
       "[thinkrel-proxy] error: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_ = [&](Request&, Responder respond) { respond(c.response); };
    const std::uint16_t port = serve(*c.profile);
    const auto bridged = run(install(*c.profile, port), c.input);
    EXPECT_EQ(bridged.code, 0);
    EXPECT_EQ(bridged.out, c.out);
    EXPECT_EQ(bridged.err, c.err);
    listener_->stop();
  }
}

TEST_F(McpProxyTest, PostsTheMessageWithTheToken) {
  answer_ = [](Request&, Responder respond) { respond(Response::empty(202)); };
  const std::string script = install(thinkrel_profile(), serve(thinkrel_profile()));
  ASSERT_EQ(run(script, "  {\"jsonrpc\":\"2.0\",\"method\":\"n\",\"params\":{\"t\":\"\xE2\x82\xAC\"}}  \n").code, 0);
  const auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/mcp/");
  EXPECT_EQ(requests[0].authorization, "Bearer " + tls::get_token(thinkrel_profile()));
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].accept, "application/json, text/event-stream");
  EXPECT_EQ(requests[0].body, R"({"jsonrpc": "2.0", "method": "n", "params": {"t": "\u20ac"}})");
}

// The server restarting: the first connection is reset before the request
// goes out, so the message is posted again and the client sees one reply.
TEST_F(McpProxyTest, PostsAgainWhenTheServerWasNotReached) {
  std::optional<core::UniqueFd> listening(std::in_place, ::socket(AF_INET, SOCK_STREAM, 0));
  const int raw = listening->get();
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(raw, 4), 0);
  ASSERT_EQ(::getsockname(raw, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin_port);
  const std::string script = install(thinkrel_profile(), port);

  auto bridged = std::async(std::launch::async, [&] { return run(script, R"({"jsonrpc":"2.0","id":7,"method":"x"})" "\n"); });
  pollfd ready{.fd = raw, .events = POLLIN};
  ASSERT_EQ(::poll(&ready, 1, 10'000), 1);
  {
    core::UniqueFd first(::accept(raw, nullptr, nullptr));
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(first.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  listening.reset();  // the port is free for the real server
  answer_ = [](Request&, Responder respond) { respond(Response::json(200, R"({"jsonrpc":"2.0","id":7,"result":{}})")); };
  serve(thinkrel_profile(), port);

  const auto result = bridged.get();
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "{\"jsonrpc\": \"2.0\", \"id\": 7, \"result\": {}}\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(seen().size(), 1u);
}

// Nobody on the port on either try: the client gets the error reply, id 0 kept.
TEST_F(McpProxyTest, AnswersWhenTheServerStaysAway) {
  const std::uint16_t port = serve(thinkrel_profile());
  listener_->stop();
  const auto result = run(install(thinkrel_profile(), port), R"({"jsonrpc":"2.0","id":0,"method":"x"})" "\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.out.starts_with(R"({"jsonrpc": "2.0", "id": 0, "error": {"code": -32603, "message": "[Errno 111] Connection refused"}})"))
      << result.out;
  EXPECT_EQ(result.err, "[thinkrel-proxy] error: [Errno 111] Connection refused\n");
}

// A server that got the call and does not answer in time may be running it:
// the call is answered with the time-out and never posted twice.
TEST_F(McpProxyTest, TimeOutAfterSendingIsAnsweredNotRetried) {
  std::vector<Responder> held;
  std::mutex held_mutex;
  answer_ = [&](Request&, Responder respond) {
    std::lock_guard lock(held_mutex);
    held.push_back(std::move(respond));
  };
  const std::string script = install(thinkrel_profile(), serve(thinkrel_profile()));
  const auto result = run(script, R"({"jsonrpc":"2.0","id":5,"method":"tools/call"})" "\n", {{"THINKREL_PROXY_TIMEOUT", "0.3"}});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, R"({"jsonrpc": "2.0", "id": 5, "error": {"code": -32603, "message": "no whole answer within 0.3 s"}})" "\n");
  EXPECT_EQ(result.err, "[thinkrel-proxy] error: no whole answer within 0.3 s\n");
  EXPECT_EQ(seen().size(), 1u);
  listener_->stop();
}

// Answers that never end, from a stand-in: one "data: " line without end,
// and blank lines dripping in, each of which would have kept a per-read
// time limit waiting for ever. The bridge answers the call with an error
// within its limits, and its memory stays small.
TEST_F(McpProxyTest, AnEndlessAnswerEndsTheCallNotTheBridge) {
  struct Case {
    const char* name;
    fakes::StreamRoute route;
    const char* limit;  // THINKREL_PROXY_TIMEOUT
    std::string error;
  } const cases[] = {
      {"a line without end",
       {.path = "/mcp/", .headers = {{"Content-Type", "text/event-stream"}},
        .pieces = {"data: ", std::string(64 * 1024, 'x')}, .repeat = 1u << 20, .state_length = false},
       "30", "a reply message longer than 32 MiB"},
      {"a byte at a time",
       {.path = "/mcp/", .headers = {{"Content-Type", "text/event-stream"}}, .pieces = {"\n"}, .repeat = 1u << 20,
        .state_length = false, .pause = 50ms},
       "0.5", "no whole answer within 0.5 s"},
  };
  // The stand-in writes on after the bridge has hung up.
  ::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = fakes::StreamPeer::start({c.route});
    ASSERT_TRUE(peer) << peer.error().message();
    const std::string script = install(thinkrel_profile(), (*peer)->port());
    // The bridge trusts the stand-in's certificate.
    ASSERT_TRUE(core::files::write_secret_file(
        tls::client_config_path(thinkrel_profile()),
        core::json::compact(core::json::Json{{"ports", {{"api", (*peer)->port()}}}, {"token", "t"},
                                             {"cert_pem", (*peer)->cert_pem()}})));
    const auto began = std::chrono::steady_clock::now();
    const auto result = run(script, R"({"jsonrpc":"2.0","id":9,"method":"tools/call"})" "\n", {{"THINKREL_PROXY_TIMEOUT", c.limit}});
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, R"({"jsonrpc": "2.0", "id": 9, "error": {"code": -32603, "message": ")" + c.error + "\"}}\n");
    EXPECT_EQ(result.err, "[thinkrel-proxy] error: " + c.error + "\n");
    EXPECT_EQ((*peer)->requests().size(), 1u);
  }
  // The largest child this test reaped, the bridges included.
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 200 * 1024) << "KiB";
}

// An agent's line that goes on past the most the server takes, fed without
// end: the bridge answers it with an error (for its id when the head shows
// one, else for null, as for any unreadable request), holds at most the cap
// of it meanwhile, and takes the next line as usual.
TEST_F(McpProxyTest, ALineWithoutEndIsAnsweredAndTheNextGoesOn) {
  struct Case {
    const char* name;
    std::string head;  // then 'x' until the line is 96 MiB long
    const char* id;
  } const cases[] = {
      {"the id before the long member", R"({"jsonrpc": "2.0", "id": 12, "method": "tools/call", "params": {"a": ")", "12"},
       {"a text id", R"( { "id" : "q-1" , "params": ")", "\"q-1\""},
       {"the id after it", R"({"jsonrpc": "2.0", "params": {"a": ")", "null"},
       {"no JSON at all", "", "null"},
  };
  answer_ = [](Request&, Responder respond) { respond(Response::json(200, R"({"jsonrpc":"2.0","id":13,"result":{}})")); };
  const std::string script = install(thinkrel_profile(), serve(thinkrel_profile()));
  const std::string reason = "a message longer than 2 MiB, the most the server takes: not sent";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = core::proc::Process::start(
        {.argv = {"/usr/bin/python3", script}, .input = core::proc::Input::pipe, .time_limit = 60s});
    ASSERT_TRUE(proxy) << proxy.error().message();
    ASSERT_TRUE(proxy->write(c.head));
    const std::string piece(core::testing::kMiB, 'x');
    for (int i = 0; i < 96; ++i) ASSERT_TRUE(proxy->write(piece)) << "after " << i << " MiB";
    ASSERT_TRUE(proxy->write("\n" R"({"jsonrpc":"2.0","id":13,"method":"tools/list"})" "\n"));
    EXPECT_EQ(proxy->read_line(), R"({"jsonrpc": "2.0", "id": )" + std::string(c.id) +
                                      R"(, "error": {"code": -32603, "message": ")" + reason + "\"}}");
    EXPECT_EQ(proxy->read_line(), R"({"jsonrpc": "2.0", "id": 13, "result": {}})");
    // The interpreter itself, its TLS and the cap's worth of the line.
    EXPECT_LT(core::testing::status_bytes(proxy->pid(), "VmHWM"), 48 * core::testing::kMiB);
    proxy->close_input();
    EXPECT_EQ(proxy->wait().code, 0);
  }
  EXPECT_EQ(seen().size(), std::size(cases));  // only the lines that fit were posted
}

TEST_F(McpProxyTest, UnusableConfigEndsTheBridge) {
  const std::string script = install(thinkrel_profile(), 1);
  struct Case {
    std::optional<std::string> file;
    std::string err;
  };
  const Case cases[] = {
      {std::nullopt, "[thinkrel-proxy] cannot read config: [Errno 2] No such file or directory: '" +
                         tls::client_config_path(thinkrel_profile()).string() + "'\n"},
      {"{", "[thinkrel-proxy] cannot read config: Expecting property name enclosed in double quotes: line 1 column 2 (char 1)\n"},
      {R"({"cert_pem": "x"})", "[thinkrel-proxy] cannot use config: KeyError('token')\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(tls::client_config_path(thinkrel_profile()));
    if (c.file) ASSERT_TRUE(core::files::write_secret_file(tls::client_config_path(thinkrel_profile()), *c.file));
    const auto result = run(script, R"({"jsonrpc":"2.0","id":1,"method":"x"})" "\n");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace sidecar_kit
