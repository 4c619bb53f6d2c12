/*
 * Runs a real bridge server on a loopback port and talks to it from outside: curl for HTTP, a raw
 * socket for a request without its body, and a Python script for the event socket and the byte
 * stream. The fixture joins a command registry, a permission table, a main loop and a task pool in
 * one dispatcher, starts the server on it and adds two windows, whose URLs carry the tokens the
 * tests send back. A call passes the host, origin and token checks, reaches its handler through
 * the dispatcher, and comes back as JSON. Handlers that emit events use the fixture's own server,
 * so one call can be watched from both windows.
 */
#include "core/shell/bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <thread>

#include "core/shell/assets.hpp"
#include "core/testing/command.hpp"
#include "core/testing/raw_peer.hpp"

namespace core::shell {
namespace {

using json::Json;
using testing::run_command;

constexpr std::size_t kMiB = 1024 * 1024;

// A status of 0 means that no complete answer came, which the shutdown test relies on.
struct HttpReply {
  int status = 0;
  std::string headers;  // lower-cased
  std::string body;

  // Plain substring search over the whole header block, so `line` must be lower case and may be
  // just a prefix, such as "access-control-". End it with "\r\n" where a longer value must not
  // match: "content-length: 12" is also found in "content-length: 123".
  bool has_header(std::string_view line) const { return headers.find(line) != std::string::npos; }
};

// One request with curl; `extra` are curl arguments (headers, method, body).
HttpReply curl(std::uint16_t port, const std::string& path, const std::vector<std::string>& extra,
               std::string_view input = {}) {
  // -i puts the headers in front of the body for the parsing below. --path-as-is keeps curl from
  // folding ".." away before the server sees it, without which the path tests would check nothing.
  // The time limit turns a hanging server into a failed request.
  std::vector<std::string> argv = {"curl", "-s", "-i", "--path-as-is", "--max-time", "20"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("http://127.0.0.1:" + std::to_string(port) + path);
  auto r = run_command(argv, input);
  HttpReply reply;
  // curl asks leave to send a long body: the interim answer comes first.
  while (r.out.starts_with("HTTP/1.1 100 ")) r.out.erase(0, r.out.find("\r\n\r\n") + 4);
  auto end = r.out.find("\r\n\r\n");
  // A failed curl run or a missing header end leaves the reply at its defaults.
  if (r.exit_code != 0 || end == std::string::npos) return reply;
  // Keeps the line break of the last header, so a search that ends in "\r\n" works for that one
  // too.
  reply.headers = r.out.substr(0, end + 2);
  // The unsigned parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(reply.headers.begin(), reply.headers.end(), reply.headers.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  reply.body = r.out.substr(end + 4);
  // In "http/1.1 200 ok" the first space is at 8, so the three characters from 9 are the status.
  reply.status = std::stoi(reply.headers.substr(reply.headers.find(' ') + 1, 3));
  return reply;
}

std::string token_of(const std::string& url) { return url.substr(url.find("#token=") + 7); }

// Text that compresses well but not to nothing, long enough to take several
// rounds of the decoder's output buffer.
std::string script_text() {
  // Multiplying by 7919 modulo 10007 scatters the names: the first lines declare v0, v7919 and
  // v5831. Neighbouring lines therefore differ in more than a counter.
  std::string s;
  for (int i = 0; s.size() < 300'000; ++i) s += "export const v" + std::to_string(i * 7919 % 10007) + " = " + std::to_string(i) + ";\n";
  return s;
}

// A registry with one command of each kind, "plugin:app|version" granted to
// "main" only, a main loop on its own thread, and a bridge serving three
// assets to the windows "main" and "other".
class BridgeTest : public ::testing::Test {
 protected:
  // Handlers that capture `this` are registered while server_ is still null; they read it only
  // when called, after the end of this function. The main loop has to be running before a test
  // calls a main_thread command, since that is where its handler runs.
  void SetUp() override {
    ASSERT_TRUE(registry_.add("greet", RunOn::task, [](const Args& a) -> CommandResult {
      auto name = a.required<std::string>("name");
      if (!name) return std::unexpected(name.error());
      return Json("hello " + *name);
    }));
    ASSERT_TRUE(registry_.add("fails", RunOn::main_thread,
                              [](const Args&) -> CommandResult { return std::unexpected("Vault is locked"); }));
    ASSERT_TRUE(registry_.add("nothing", RunOn::main_thread, [](const Args&) -> CommandResult { return Json(); }));
    // Sends one event to all windows, one to "main", one to a label that no window has, and a last
    // one that marks the end. The event test compares the full output, so changing this order or
    // these payloads changes its expected lines.
    ASSERT_TRUE(registry_.add("fire", RunOn::task, [this](const Args&) -> CommandResult {
      // A record's members in their own order, not sorted.
      server_->emit("to-all", {{"n", 1}, {"enter", true}});
      server_->emit_to("main", "to-main", {{"n", 2}});
      server_->emit_to("nobody", "to-nobody", {{"n", 3}});
      server_->emit("end", nullptr);
      return Json();
    }));
    // The first payload needs its length spelled out because it starts with a NUL. It is no valid
    // UTF-8 either, so it could not travel as plain JSON text.
    ASSERT_TRUE(registry_.add("fire_bytes", RunOn::task, [this](const Args&) -> CommandResult {
      server_->emit_bytes("out", std::string("\0\xffhi", 4));
      server_->emit_bytes("out", "!?");
      server_->emit("end", nullptr);
      return Json();
    }));
    // Holds a pool worker until the test lets go: entered_ reports that the handler is running,
    // release_ lets it return. Both promises work only once, so a test may call this command a
    // single time.
    ASSERT_TRUE(registry_.add("slow", RunOn::task, [this](const Args&) -> CommandResult {
      entered_.set_value();
      release_.get_future().wait();
      return Json("late");
    }));
    // The last argument is this command's own body limit. The commands registered without one get
    // the default, which the size test expects to be 2 MiB.
    ASSERT_TRUE(registry_.add(
        "keep", RunOn::task,
        [](const Args& a) -> CommandResult {
          auto text = a.required<std::string>("text");
          if (!text) return std::unexpected(text.error());
          return Json(text->size());
        },
        4 * kMiB));
    ASSERT_TRUE(registry_.add("plugin:app|version", RunOn::main_thread,
                              [](const Args&) -> CommandResult { return Json("1.0.13"); }));
    // Only "main" is listed, so the same plugin command must fail from "other". "greet" has no
    // grant at all and is still expected to work from both windows.
    auto table = PermissionTable::build({{{"c", {"main"}, {"core:app:default"}}}, {}});
    ASSERT_TRUE(table);
    table_ = std::move(*table);
    main_thread_ = std::thread([this] { loop_.run(); });

    for (const auto& [path, plain] : plain_) {
      auto packed = brotli_compress(plain);
      ASSERT_TRUE(packed);
      stored_.emplace(path, std::move(*packed));
    }
    // stored_ is a member declared ahead of server_, so the packed bytes last as long as the
    // server does, even if an asset merely points at them. Tests also compare replies with them.
    for (const auto& [path, packed] : stored_) app_.assets.push_back({path, packed});
    // An application route of its own, behind the bridge's checks.
    BridgeOptions options;
    net::RouteSet own;
    own.route("POST", "/app/echo", [](net::Request& r) { return net::Response::json(200, r.body); });
    options.routes.push_back(std::move(own));
    auto server = BridgeServer::start(app_, dispatcher_, std::move(options));
    ASSERT_TRUE(server) << server.error().chain();
    server_ = std::move(*server);
    port_ = server_->port();
    // Each window gets its own token here, and the server knows a caller's label by it. The two
    // page arguments differ in their leading slash on purpose; both forms are accepted.
    main_token_ = token_of(server_->add_window("main", "index.html"));
    other_token_ = token_of(server_->add_window("other", "/overlay"));
  }
  void TearDown() override {
    // The server goes first, so no request arrives while the loop is ending. quit() must come
    // before join(), which waits for run() to return, and the join must happen here because
    // destroying a joinable std::thread ends the program.
    server_.reset();
    loop_.quit();
    main_thread_.join();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Puts `command` into the path as it stands, so callers escape it themselves, as in
  // "plugin%3Aapp%7Cversion".
  HttpReply ipc(const std::string& command, const std::string& token, const std::string& body = "{}") {
    return curl(port_, "/ipc/" + command,
                {"-X", "POST", "-H", "Authorization: Bearer " + token, "-H", "Content-Type: application/json",
                 "--data-binary", body});
  }

  const std::map<std::string, std::string> plain_ = {
      {"/index.html", "<!doctype html><title>Demo</title><div id=\"root\"></div>"},
      {"/overlay.html", "<!doctype html><title>Overlay</title>"},
      {"/assets/app.js", script_text()},
  };
  std::map<std::string, std::string> stored_;
  AppConfig app_;
  CommandRegistry registry_;
  PermissionTable table_;
  MainLoop loop_;
  TaskPool pool_{2};
  // Has to be declared after the four members it is built from. It is constructed while the
  // registry and the table are still empty and SetUp fills them later, so it must refer to them
  // and not hold copies.
  Dispatcher dispatcher_{registry_, table_, loop_, pool_};
  std::thread main_thread_;
  std::promise<void> entered_, release_;
  std::unique_ptr<BridgeServer> server_;
  std::uint16_t port_ = 0;
  std::string main_token_;
  std::string other_token_;
};

// The label decides the token, not the page: adding "main" again returns the same URL, and
// "other", first added with "/overlay", keeps its token when asked for "overlay".
TEST_F(BridgeTest, WindowUrlsCarryOneTokenPerLabel) {
  const std::string prefix = "http://" + host() + "/index.html#token=";
  ASSERT_TRUE(server_->add_window("main", "index.html").starts_with(prefix));
  EXPECT_EQ(server_->add_window("main", "index.html"), prefix + main_token_);
  EXPECT_EQ(main_token_.size(), 32u);
  EXPECT_NE(main_token_, other_token_);
  EXPECT_EQ(server_->add_window("other", "overlay"), "http://" + host() + "/overlay#token=" + other_token_);
}

TEST_F(BridgeTest, RefusesForeignHostsOriginsAndTokens) {
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    int status;
    std::string body;
  };
  // %3A is ':' and %7C is '|', so this names "plugin:app|version".
  const std::string version = "/ipc/plugin%3Aapp%7Cversion";
  const std::vector<std::string> post = {"-X", "POST", "--data-binary", "{}"};
  // Works on a copy, so `post` stays the bare request for the cases without a token.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = post;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const std::string bearer = "Authorization: Bearer " + main_token_;
  const std::string p = std::to_string(port_);
  // Each refused case is wrong in one respect while the rest is in order, so the expected body
  // shows which check answered. Scheme and port count as part of the origin, and the port as part
  // of the host. A request without an Origin header passes, as "good" shows, but the literal
  // "null" does not. The host check covers assets too, although they need no token, and an
  // application's own routes sit behind the same checks.
  const std::vector<Case> cases = {
      {"no token", version, post, 401, R"({"error":"missing or unknown bridge token"})"},
      {"unknown token", version, with({"-H", "Authorization: Bearer " + std::string(32, 'a')}), 401,
       R"({"error":"missing or unknown bridge token"})"},
      {"token without scheme", version, with({"-H", "Authorization: " + main_token_}), 401,
       R"({"error":"missing or unknown bridge token"})"},
      {"foreign host", version, with({"-H", bearer, "-H", "Host: evil.com:" + p}), 403, R"({"error":"foreign host"})"},
      {"other port", version, with({"-H", bearer, "-H", "Host: 127.0.0.1:1"}), 403, R"({"error":"foreign host"})"},
      {"foreign host for an asset", "/index.html", {"-H", "Host: evil.com:" + p}, 403, R"({"error":"foreign host"})"},
      {"foreign origin", version, with({"-H", bearer, "-H", "Origin: http://evil.com"}), 403,
       R"({"error":"foreign origin"})"},
      {"null origin", version, with({"-H", bearer, "-H", "Origin: null"}), 403, R"({"error":"foreign origin"})"},
      {"https origin", version, with({"-H", bearer, "-H", "Origin: https://127.0.0.1:" + p}), 403,
       R"({"error":"foreign origin"})"},
      {"origin on another port", version, with({"-H", bearer, "-H", "Origin: http://localhost:1"}), 403,
       R"({"error":"foreign origin"})"},
      {"foreign origin for the event socket", "/events", {"-H", "Origin: http://evil.com"}, 403,
       R"({"error":"foreign origin"})"},
      {"application route without a token", "/app/echo", post, 401, R"({"error":"missing or unknown bridge token"})"},
      {"application route from a foreign origin", "/app/echo", with({"-H", bearer, "-H", "Origin: http://evil.com"}),
       403, R"({"error":"foreign origin"})"},
      {"application route", "/app/echo", with({"-H", bearer}), 200, "{}"},
      {"good", version, with({"-H", bearer}), 200, R"("1.0.13")"},
      {"localhost with its origin", version,
       with({"-H", bearer, "-H", "Host: localhost:" + p, "-H", "Origin: http://localhost:" + p}), 200, R"("1.0.13")"},
      {"own origin", version, with({"-H", bearer, "-H", "Origin: http://127.0.0.1:" + p}), 200, R"("1.0.13")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = curl(port_, c.path, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    // The page is same-origin: no reply ever lets another origin read it.
    EXPECT_FALSE(r.has_header("access-control-"));
  }
}

TEST_F(BridgeTest, CommandsAnswerWithTheirResultOrTheirErrorText) {
  struct Case {
    std::string command;
    std::string token;
    std::string body;
    int status;
    std::string reply;
  };
  // Unknown, forbidden and failing commands all answer 400 with their text, not 404 or 403. An
  // empty body counts as no arguments, so "greet" complains about the missing key and not about
  // the JSON, while valid JSON that is no object is refused. Columns count from 1: {"name":"Ada"}
  // fills 14, the space is 15, so the stray x is reported at 16.
  const std::vector<Case> cases = {
      {"greet", main_token_, R"({"name":"Ada"})", 200, R"("hello Ada")"},
      {"greet", other_token_, R"({"name":"Ada"})", 200, R"("hello Ada")"},
      {"greet", main_token_, "",  400,
       R"({"error":"invalid args `name` for command `greet`: command greet missing required key name"})"},
      {"fails", main_token_, "{}", 400, R"({"error":"Vault is locked"})"},
      {"nothing", main_token_, "{}", 200, "null"},
      {"missing", main_token_, "{}", 400, R"({"error":"command missing not found"})"},
      {"plugin%3Aapp%7Cversion", main_token_, "{}", 200, R"("1.0.13")"},
      {"plugin:app%7Cversion", main_token_, "", 200, R"("1.0.13")"},
      {"plugin%3Aapp%7Cversion", other_token_, "{}", 400,
       R"({"error":"Command plugin:app|version not allowed by ACL"})"},
      {"greet", main_token_, "[1]", 400, R"({"error":"invalid request body: expected a JSON object"})"},
      {"greet", main_token_, "\"Ada\"", 400, R"({"error":"invalid request body: expected a JSON object"})"},
      {"greet", main_token_, R"({"name":"Ada"} x)", 400,
       R"({"error":"invalid request body: trailing characters at line 1 column 16"})"},
      {"greet", main_token_, "{", 400,
       R"({"error":"invalid request body: EOF while parsing an object at line 1 column 1"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    auto r = ipc(c.command, c.token, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
    EXPECT_TRUE(r.has_header("content-type: application/json"));
  }
}

// A call's body may be as long as its command's registration allows, and
// past that nothing runs and the answer names the limit; a declared length
// is refused before any of the body is read, a chunked one as it comes.
TEST_F(BridgeTest, ACallTakesTheBodyItsCommandAllows) {
  // The JSON around the text adds 11 bytes, so n = 4 MiB makes a body of 4,194,315 bytes, just
  // over a limit of 4,194,304.
  auto text = [](std::size_t n) { return R"({"text":")" + std::string(n, 'x') + R"("})"; };
  auto too_large = [](const std::string& command, const std::string& limit) {
    return R"({"error":"invalid request body: length limit exceeded: command )" + command + " takes at most " +
           limit + R"("})";
  };
  struct Case {
    std::string command;
    std::size_t length;
    bool chunked;
    int status;
    std::string reply;
  };
  // The same 3 MiB text is too much for "greet" and fine for "keep", which shows that the limit
  // belongs to the command. "keep" answers with the length it received, 3145728, so a body cut
  // short would show.
  const std::vector<Case> cases = {
      {"greet", 3 * kMiB, false, 413, too_large("greet", "2 MiB")},
      {"greet", 3 * kMiB, true, 413, too_large("greet", "2 MiB")},
      {"keep", 3 * kMiB, false, 200, std::to_string(3 * kMiB)},
      {"keep", 3 * kMiB, true, 200, std::to_string(3 * kMiB)},
      {"keep", 4 * kMiB, false, 413, too_large("keep", "4 MiB")},
      {"keep", 4 * kMiB, true, 413, too_large("keep", "4 MiB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + std::to_string(c.length) + (c.chunked ? " chunked" : ""));
    // "@-" makes curl read the body from standard input, since several megabytes would not fit
    // into a command-line argument.
    std::vector<std::string> args = {"-X", "POST", "-H", "Authorization: Bearer " + main_token_, "--data-binary", "@-"};
    if (c.chunked) args.insert(args.end(), {"-H", "Transfer-Encoding: chunked"});
    auto r = curl(port_, "/ipc/" + c.command, args, text(c.length));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }

  // Only the header comes: the answer does not wait for the body.
  testing::RawPeer peer(port_, false);
  ASSERT_TRUE(peer.ready());
  // Announces 100 MiB and sends none of it. A server that waited for the body before looking at
  // the limit would let the read below run into its ten seconds.
  ASSERT_TRUE(peer.send("POST /ipc/keep HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + main_token_ +
                        "\r\nContent-Length: 104857600\r\n\r\n"));
  std::string seen;
  EXPECT_TRUE(peer.read_until(too_large("keep", "4 MiB"), std::chrono::seconds(10), &seen)) << seen;
  // rfind with position 0 can match only at the very start, so this checks the status line.
  EXPECT_EQ(seen.rfind("HTTP/1.1 413 ", 0), 0u) << seen;
}

TEST_F(BridgeTest, AssetsGoOutCompressedOnlyWhenTheClientAdmitsBrotli) {
  struct Case {
    std::string accept_encoding;  // empty: no header
    bool brotli;
  };
  // A quality of 0 refuses an encoding, and one that cannot be read, as in "br;q=x", counts as a
  // refusal too. "*" admits Brotli unless br is named itself, so "*, br;q=0" gets the plain file.
  // Names are compared without regard to case.
  const std::vector<Case> cases = {
      {"", false},          {"br", true},         {"gzip, deflate, br", true}, {"gzip", false},
      {"br;q=0", false},    {"gzip, BR;q=0.5", true}, {"*", true},           {"*, br;q=0", false},
      {"br;q=x", false},    {"identity", false},
  };
  const std::string& plain = plain_.at("/assets/app.js");
  const std::string& packed = stored_.at("/assets/app.js");
  // The two forms must differ, or the body comparison below could not tell which one was sent.
  ASSERT_LT(packed.size(), plain.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept_encoding);
    std::vector<std::string> args;
    // curl sends no Accept-Encoding by itself, and a header given by hand does not make it decode,
    // so the body below is exactly what came over the wire.
    if (!c.accept_encoding.empty()) args = {"-H", "Accept-Encoding: " + c.accept_encoding};
    auto r = curl(port_, "/assets/app.js", args);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.has_header("content-type: text/javascript; charset=utf-8"));
    EXPECT_EQ(r.has_header("content-encoding: br"), c.brotli);
    EXPECT_TRUE(r.body == (c.brotli ? packed : plain)) << r.body.size();
  }
  // curl's own Brotli decoder reads the stored bytes back to the file.
  auto decoded = curl(port_, "/assets/app.js", {"--compressed"});
  EXPECT_TRUE(decoded.has_header("content-encoding: br"));
  EXPECT_TRUE(decoded.body == plain);

  // A HEAD request that does not admit Brotli must state the length of the plain file, not of the
  // stored bytes. The closing "\r\n" keeps a longer number from matching.
  auto head = curl(port_, "/assets/app.js", {"-I"});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.has_header("content-length: " + std::to_string(plain.size()) + "\r\n"));
  EXPECT_EQ(head.body, "");
}

TEST_F(BridgeTest, PathsOutsideTheTableLandOnAPage) {
  struct Case {
    std::string path;
    std::string served;
  };
  // Dots lead nowhere, written plainly or as %2e: "/assets/../../assets/app.js" gets the entry
  // page and not the script it would resolve to. "/ipc" without a command name is an ordinary path
  // for a GET.
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/overlay", "/overlay.html"},
      {"/nowhere/at/all", "/index.html"},
      {"/../../../etc/passwd", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/assets/../../assets/app.js", "/index.html"},
      {"/ipc", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = curl(port_, c.path, {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, plain_.at(c.served));
    EXPECT_TRUE(r.has_header("content-type: text/html; charset=utf-8"));
    EXPECT_TRUE(r.has_header("cache-control: no-store"));
  }
  // Only pages are marked no-store; the script goes out with no caching header at all.
  EXPECT_FALSE(curl(port_, "/assets/app.js", {}).has_header("cache-control"));
}

// Waiting for entered_ makes sure the call is in flight when the server goes away. The reset has
// to finish while the handler is still blocked, since release_ is set only afterwards; a server
// that waited for its handlers would hang here. The handler then returns a result that nobody can
// receive. `late` is read only after the join, so the two threads do not race for it, and the
// second reset in TearDown finds a null pointer.
TEST_F(BridgeTest, AReplyThatComesAfterTheServerHasStoppedGoesNowhere) {
  HttpReply late;
  std::thread client([&] { late = ipc("slow", main_token_); });
  entered_.get_future().wait();
  server_.reset();
  release_.set_value();
  client.join();
  EXPECT_EQ(late.status, 0);  // the connection ended without an answer
}

// Splits at line breaks and keeps empty lines in between, but a closing break adds none:
// "a\n\nb\n" gives "a", "" and "b". For a last line without a break, npos - start is larger than
// what is left, so substr takes the rest.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string events_script() { return std::string(SHELL_TESTS_DIR) + "/bridge_events.py"; }

TEST_F(BridgeTest, EventsReachEveryWindowOrOnlyTheNamedOne) {
  auto r = run_command({"/usr/bin/python3", events_script(), std::to_string(port_), "listen", main_token_, other_token_},
                       {}, testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The script prints the windows one after the other, so this checks the order within a window
  // and not between the two. "to-nobody" must not appear anywhere, and "n" stays ahead of "enter"
  // as it was emitted.
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              R"(main {"ready":true})",
                              R"(other {"ready":true})",
                              R"(main {"event":"to-all","payload":{"n":1,"enter":true}})",
                              R"(main {"event":"to-main","payload":{"n":2}})",
                              R"(main {"event":"end","payload":null})",
                              R"(other {"event":"to-all","payload":{"n":1,"enter":true}})",
                              R"(other {"event":"end","payload":null})",
                          }));
}

// The window that holds a bytes stream gets bytes events there, each framed
// with its name, and nothing of them on its event socket; the other window
// gets the events.
TEST_F(BridgeTest, BytesEventsGoToTheStreamOfTheWindowThatHoldsOneAndAsBase64ToTheRest) {
  auto r = run_command({"/usr/bin/python3", events_script(), std::to_string(port_), "bytes", main_token_, other_token_},
                       {}, testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // "main" holds the stream, so of the three events its socket shows only "end". The payloads are
  // the same bytes in two spellings: 00 ff 68 69 is "AP9oaQ==" in base64 and 21 3f is "IT8=".
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                              "stream 200 application/octet-stream",
                              R"(main {"ready":true})",
                              R"(other {"ready":true})",
                              R"(main {"event":"end","payload":null})",
                              R"(other {"event":"out","payload":"AP9oaQ=="})",
                              R"(other {"event":"out","payload":"IT8="})",
                              R"(other {"event":"end","payload":null})",
                              "stream out 00ff6869",
                              "stream out 213f",
                          }));
}

TEST_F(BridgeTest, AByteStreamNeedsAWindowsToken) {
  // "X-None" merely fills the slot of a header, which makes the first round a request without any
  // token.
  for (const auto& header : std::vector<std::string>{"X-None: 1", "Authorization: Bearer wrong"})
    EXPECT_EQ(curl(port_, "/bytes", {"-H", header}).status, 401) << header;
}

TEST_F(BridgeTest, EventSocketWithoutAGoodFirstMessageIsClosedWith4401) {
  struct Case {
    std::string kind;
    std::string text;
  };
  // The first message must be a text frame holding an object with a known token as a string. The
  // last two cases carry the right token and still fail, one as a bare JSON string and the other
  // in a binary frame. WebSocket leaves close codes from 4000 to 4999 to applications, which is
  // where 4401 comes from.
  const std::vector<Case> cases = {
      {"text", R"({"token":"0123456789abcdef0123456789abcdef"})"},
      {"text", R"({"token":5})"},
      {"text", "not json"},
      {"text", "\"" + main_token_ + "\""},
      {"binary", R"({"token":")" + main_token_ + R"("})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = run_command({"/usr/bin/python3", events_script(), std::to_string(port_), "first", c.kind, c.text}, {},
                         testing::Stderr::merge);
    EXPECT_EQ(r.out, "closed 4401\n");
  }
  // A foreign origin is turned away during the HTTP handshake, so there is a status and no close
  // code.
  auto origin = run_command({"/usr/bin/python3", events_script(), std::to_string(port_), "origin", "http://evil.com"},
                            {}, testing::Stderr::merge);
  EXPECT_EQ(origin.out, "refused 403\n");
}

TEST_F(BridgeTest, EventSocketThatSaysNothingIsClosedAfterTheTimeLimit) {
  // A second server with a short limit shares the fixture's dispatcher but has its own port. As a
  // local it is gone before TearDown stops the main loop.
  auto quick = BridgeServer::start(app_, dispatcher_, {.first_message_timeout = std::chrono::milliseconds(200)});
  ASSERT_TRUE(quick);
  auto started = std::chrono::steady_clock::now();
  auto r = run_command({"/usr/bin/python3", events_script(), std::to_string((*quick)->port()), "first", "none"}, {},
                       testing::Stderr::merge);
  EXPECT_EQ(r.out, "closed 4401\n");
  // The bound is far above the 200 ms limit because it also covers starting Python.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

}  // namespace
}  // namespace core::shell
