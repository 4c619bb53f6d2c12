/*
 * Runs HttpClient against servers on this machine and checks which servers get a request, what
 * arrives there, what comes back and when a connection ends. Tests built on the fixture follow one
 * path: serve() starts a peer with a chosen certificate, client() builds a client from a Trust,
 * and the response is compared with the log that requests_seen() reads. An empty log shows that a
 * refused request never left the client. The certificates are shared by the whole suite, while the
 * directory, log and peer belong to one test. The last two tests use an EndlessPeer instead, whose
 * connection counts show that over-long replies are cut off.
 */
#include "core/net/client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "core/base/base64.hpp"
#include "core/net/tests/client_peer.hpp"
#include "core/testing/eventually.hpp"
#include "tests/fakes/endless_peer.hpp"

namespace core::net {
namespace {

using json::Json;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Peer;
using testing::TestCerts;

// GoogleTest builds a new fixture object for each test, so no log or peer carries over. peer_ is
// declared after dir_ and is therefore destroyed first, while the directory with its log still
// exists.
class HttpClientTest : public ::testing::Test {
 protected:
  // Making the certificates runs the openssl tool four times, so it happens once for the suite and
  // not in each test.
  static void SetUpTestSuite() { certs_ = new TestCerts(); }
  static void TearDownTestSuite() { delete certs_; }

  // An HTTPS peer presenting certificate `name`; it logs every request it reads.
  Peer& serve(const std::string& name) {
    // emplace() destroys an earlier peer before it starts the new one, so a URL built before this
    // call may name a port that is gone.
    peer_.emplace(std::vector<std::string>{"https", certs_->cert(name), certs_->key(name), log_path()});
    return *peer_;
  }
  std::string url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(peer_->port()) + path;
  }
  std::string log_path() const { return (dir_.path() / "requests.jsonl").string(); }
  // A log that doesn't exist reads as empty text and gives an empty list. Tests can thus delete
  // the log between cases and take "no file" to mean "no request".
  std::vector<Json> requests_seen() const {
    std::vector<Json> seen;
    std::istringstream lines(testing::read_text(log_path()));
    for (std::string line; std::getline(lines, line);) seen.push_back(Json::parse(line));
    return seen;
  }
  // Throws instead of using ASSERT_TRUE, which only works in functions returning void. GoogleTest
  // reports the exception as a failure of the running test.
  static HttpClient client(const Trust& trust) {
    auto made = HttpClient::create(trust);
    if (!made) throw std::runtime_error(made.error().chain());
    return *made;
  }

  // A pointer, so that openssl runs in SetUpTestSuite and not during static initialisation, before
  // main.
  static TestCerts* certs_;
  core::testing::TempDir dir_;
  std::optional<Peer> peer_;
};
TestCerts* HttpClientTest::certs_ = nullptr;

// Points OpenSSL's default trust (the "system roots") at one file for a scope.
class SystemRoots {
 public:
  // OpenSSL looks in both a file and a directory, so the directory must be an empty one for the
  // file to be the only source of roots. The variables hold for the whole process, hence the
  // limited scope.
  SystemRoots(const std::string& file, const std::string& empty_dir) {
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", empty_dir.c_str(), 1);
  }
  ~SystemRoots() {
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
  }
};

TEST_F(HttpClientTest, TrustDecidesWhichServersGetTheRequest) {
  struct Case {
    std::string name;
    // Short name of a certificate in certs_, as are trusted and system_root.
    std::string server_cert;
    Trust::Mode mode;
    std::string trusted;  // certificate given to the client
    std::string host;
    std::string system_root;  // when set, the only system root
    std::string error;        // empty when the request must get through
  } cases[] = {
      {"pinned self-signed, by address", "a", Trust::Mode::pinned, "a", "127.0.0.1", "", ""},
      {"pinned, other certificate", "b", Trust::Mode::pinned, "a", "localhost", "", "certificate rejected"},
      {"pinned issuer, not the presented one", "c", Trust::Mode::pinned, "ca", "localhost", "", "certificate rejected"},
      {"pinned issued leaf", "c", Trust::Mode::pinned, "c", "127.0.0.1", "", ""},
      {"pinned ignores system roots", "c", Trust::Mode::pinned, "a", "localhost", "ca", "certificate rejected"},
      {"extra root", "c", Trust::Mode::extra_roots, "ca", "localhost", "", ""},
      {"extra root, host name checked", "c", Trust::Mode::extra_roots, "ca", "127.0.0.1", "", "127.0.0.1"},
      {"extra root keeps system roots", "c", Trust::Mode::extra_roots, "a", "localhost", "ca", ""},
      {"system roots", "c", Trust::Mode::system_roots, "", "localhost", "ca", ""},
      {"system roots, self-signed", "a", Trust::Mode::system_roots, "", "localhost", "", "self-signed certificate"},
      {"any certificate never carries a token", "a", Trust::Mode::any_certificate, "", "localhost", "",
       "Authorization header"},
  };
  core::testing::TempDir empty_dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before the new peer starts, so that the count of one request below can't include an
    // earlier case's entries.
    std::filesystem::remove(log_path());
    serve(c.server_cert);
    // Lives for one pass of the loop, so a root set for one case is gone before the next. It stays
    // in place while the client is built and the request is sent.
    std::optional<SystemRoots> roots;
    if (!c.system_root.empty()) roots.emplace(certs_->cert(c.system_root), empty_dir.path().string());
    // An empty name must not reach pem(), which would look for a file called ".crt".
    Trust trust{c.mode, c.trusted.empty() ? "" : certs_->pem(c.trusted)};
    // Each case sends a token. For any_certificate that alone is the ground for refusal; in the
    // others the certificate decides.
    auto response = client(trust).send(HttpRequest{.url = url("/echo", c.host)}.bearer("s3cret"));
    if (c.error.empty()) {
      ASSERT_TRUE(response) << response.error().message();
      EXPECT_EQ(response->status, 200);
      auto seen = requests_seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer s3cret");
    } else {
      ASSERT_FALSE(response);
      EXPECT_NE(response.error().message().find(c.error), std::string::npos) << response.error().message();
      // The token never reached the server.
      EXPECT_TRUE(requests_seen().empty());
    }
  }
}

// A client that accepts any certificate can't know who is listening, so it must refuse whatever
// could carry a secret: both authorization headers in whatever letter case, a body, a form, and a
// user and password in the URL.
TEST_F(HttpClientTest, AnyCertificateSendsOnlyBareRequests) {
  struct Case {
    std::string name;
    HttpRequest request;
    std::string error;  // empty when the request must get through
  } cases[] = {
      {"bare GET by address", {}, ""},
      {"an ordinary header", HttpRequest{}.header("X-Trace", "t-1"), ""},
      {"bearer token", HttpRequest{}.bearer("s3cret"), "Authorization header"},
      {"header name in lower case", HttpRequest{}.header("authorization", "Basic eDp5"), "Authorization header"},
      {"proxy credentials", HttpRequest{}.header("Proxy-Authorization", "Basic eDp5"), "Proxy-Authorization"},
      {"body", {.method = "POST", .body = "data"}, "body"},
      {"form", {.method = "POST", .form = {{.name = "f", .data = "d"}}}, "body"},
      {"credentials in the URL", {}, "credentials in its URL"},
  };
  serve("b");
  auto http = client(Trust::any_certificate());
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same peer serves all the cases here, so this relies on it opening the log by path for
    // each entry instead of holding the file open.
    std::filesystem::remove(log_path());
    // Filled in here because the port is known only once serve() has run, after the table was
    // built.
    c.request.url = url("/echo", "127.0.0.1");
    if (c.error.starts_with("credentials")) c.request.url.insert(std::string_view("https://").size(), "u:pw@");
    auto response = http.send(c.request);
    if (c.error.empty()) {
      ASSERT_TRUE(response) << response.error().message();
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(requests_seen().size(), 1u);
    } else {
      ASSERT_FALSE(response);
      EXPECT_NE(response.error().message().find(c.error), std::string::npos) << response.error().message();
      EXPECT_TRUE(requests_seen().empty());
    }
  }
}

// Bad certificates must show up in create(), before there is a client that could send anything.
TEST_F(HttpClientTest, UnusableCertificatesFailTheBuild) {
  // Has the PEM begin and end lines, so it is found as a certificate but can't be read as one.
  // That is why its error differs from the one for text without such lines.
  const std::string damaged = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ==\n-----END CERTIFICATE-----\n";
  struct Case {
    Trust trust;
    std::string error;
  } cases[] = {
      {Trust::pinned(""), "no certificate"},
      {Trust::pinned("not a certificate"), "no certificate"},
      {Trust::pinned(certs_->pem("a") + certs_->pem("b")), "exactly one"},
      {Trust::extra_roots(damaged), "read certificate"},
  };
  for (const auto& c : cases) {
    auto made = HttpClient::create(c.trust);
    ASSERT_FALSE(made) << c.trust.cert_pem;
    EXPECT_NE(made.error().message().find(c.error), std::string::npos) << made.error().message();
  }
}

TEST_F(HttpClientTest, StatusKeepsTheReasonPhraseTheServerSent) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  struct Case {
    std::string path;
    int status;
    std::string line;
  } cases[] = {
      {"/status/404/Not%20Found", 404, "404 Not Found"},
      {"/status/418/I%27m%20a%20teapot", 418, "418 I'm a teapot"},
      {"/status/503/Come%20Back%20Later", 503, "503 Come Back Later"},
      {"/status/201/Created", 201, "201 Created"},
  };
  for (const auto& c : cases) {
    auto response = http.send({.url = url(c.path)});
    ASSERT_TRUE(response) << response.error().message();  // a refusal is an answer, not an error
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->status_line(), c.line);
    EXPECT_EQ(response->body, "status body");
    EXPECT_EQ(response->header("content-type"), "text/plain");
  }
}

TEST_F(HttpClientTest, RequestsReachTheServerAsSent) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  // Five bytes, starting with a NUL. Without the s suffix the string would end at that NUL and be
  // empty.
  const std::string bytes = "\0\x01\xff\r\n"s;
  const Json document = {{"name", "Zo\xc3\xab"}, {"values", {1, 2.5, nullptr}}};
  struct Case {
    HttpRequest request;
    std::string method;
    std::optional<std::string> content_type;
    std::string body;
  } cases[] = {
      {HttpRequest{.method = "POST"}.json(document), "POST", "application/json", json::compact(document)},
      {HttpRequest{.method = "PUT", .body = bytes}.header("Content-Type", "application/octet-stream"), "PUT",
       "application/octet-stream", bytes},
      {HttpRequest{.method = "POST", .body = "raw"}, "POST", std::nullopt, "raw"},
      {HttpRequest{.method = "DELETE"}, "DELETE", std::nullopt, ""},
      {HttpRequest{.method = "PATCH"}.header("X-Trace", "t-1"), "PATCH", std::nullopt, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    std::filesystem::remove(log_path());
    c.request.url = url("/echo");
    auto response = http.send(c.request);
    ASSERT_TRUE(response) << response.error().message();
    auto echo = response->json();
    ASSERT_TRUE(echo) << echo.error().message();
    EXPECT_EQ((*echo)["method"], c.method);
    // A body without a stated type must arrive with none, which the echo shows as JSON null. Left
    // to itself, curl labels a POST body as application/x-www-form-urlencoded.
    EXPECT_EQ((*echo)["content_type"], c.content_type ? Json(*c.content_type) : Json());
    // The echo carries the body in base64, as a JSON string can't hold arbitrary bytes such as
    // 0xff.
    EXPECT_EQ(base64::decode((*echo)["body"].get<std::string>()), c.body);
    if (c.content_type == "application/json") {
      EXPECT_EQ((*echo)["json"], document);
    }
    auto headers = requests_seen().at(0)["headers"];
    // Takes copies, because the log has header names in lower case and the name is changed to
    // match: X-Trace is looked up as x-trace.
    for (auto [name, value] : c.request.headers) {
      std::ranges::transform(name, name.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(headers[name], value) << name;
    }
  }
}

TEST_F(HttpClientTest, MultipartBodyArrivesAsTextAndFileParts) {
  serve("a");
  // Holds a NUL and a line that looks like a multipart boundary, so the part arrives whole only if
  // its length is kept and the real boundary is a different one.
  const std::string audio = "RIFF\0\x01\xff\r\n--not-a-boundary\r\n"s;
  auto response =
      client(Trust::pinned(certs_->pem("a")))
          .send({.method = "POST",
                 .url = url("/echo"),
                 .form = {{.name = "model", .data = "whisper-1"},
                          {.name = "file", .data = audio, .filename = "clip.wav", .content_type = "audio/wav"}}});
  ASSERT_TRUE(response) << response.error().message();
  auto echo = response->json();
  ASSERT_TRUE(echo) << echo.error().message();
  EXPECT_TRUE((*echo)["content_type"].get<std::string>().starts_with("multipart/form-data; boundary="));
  const auto& parts = (*echo)["parts"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["name"], "model");
  // Without a filename the part must arrive as a plain text field; a server would otherwise take
  // it for a file.
  EXPECT_EQ(parts[0]["filename"], nullptr);
  EXPECT_EQ(base64::decode(parts[0]["data"].get<std::string>()), "whisper-1");
  EXPECT_EQ(parts[1]["name"], "file");
  EXPECT_EQ(parts[1]["filename"], "clip.wav");
  EXPECT_EQ(parts[1]["content_type"], "audio/wav");
  EXPECT_EQ(base64::decode(parts[1]["data"].get<std::string>()), audio);
}

// The peer holds the end of /stream back until the release file exists, so
// "last released" shows the first chunk was handed over while the server was
// still sending.
TEST_F(HttpClientTest, StreamedBodyIsHandedOverWhileItArrives) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  const std::string release = (dir_.path() / "release").string();
  auto release_now = [&] { std::ofstream(release).put('x'); };
  struct Case {
    std::string name;
    bool by_line;
    std::vector<std::string> expected;
  } cases[] = {
      {"chunks", false, {"line one\nline two\r\nlast released"}},
      {"lines", true, {"line one", "line two", "last released"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A release file left by the case before would let the peer finish at once, and the case would
    // no longer show that data arrives early.
    std::filesystem::remove(release);
    std::vector<std::string> chunks;
    // Each line is kept as an entry of its own, which shows that both \n and \r\n are stripped.
    // Chunks are joined into one entry, since where the network splits them is not fixed.
    StreamSink sink = [&](std::string_view chunk) {
      if (c.by_line || chunks.empty())
        chunks.emplace_back(chunk);
      else
        chunks.back() += chunk;
      // The first call frees the peer to send the rest; later calls only write the file again.
      release_now();
      return true;
    };
    HttpRequest request{.url = url("/stream?release=" + release)};
    (c.by_line ? request.on_line : request.on_chunk) = sink;
    auto response = http.send(request);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 200);
    // A streamed body goes to the receiver alone and is not collected a second time.
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(chunks, c.expected);
  }
}

TEST_F(HttpClientTest, ReceiverEndsAStreamEarly) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  // A receiver can stop a stream in two ways. Returning false is a normal end, and the caller gets
  // the response with its status. An exception becomes the call's error, with its what() text at
  // the end, and does not reach the caller as an exception.
  struct Case {
    std::string name;
    StreamSink sink;
    std::string error;  // empty: the response comes back
  } cases[] = {
      {"returns false", [](std::string_view) { return false; }, ""},
      {"throws", [](std::string_view) -> bool { throw std::runtime_error("full"); },
       "response stream receiver failed: full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    // Nothing releases the peer: the call must not wait for its 5 s.
    auto response = http.send({.url = url("/stream?release=/nonexistent"), .on_line = c.sink});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    if (c.error.empty()) {
      ASSERT_TRUE(response) << response.error().message();
      EXPECT_EQ(response->status, 200);
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().message(), c.error);
    }
  }
}

// A receiver expects the content it asked for, so the body of a 503 goes into the response, where
// the caller can read it as the reason, and on_chunk is not called.
TEST_F(HttpClientTest, RefusalBodyIsCollectedNotStreamed) {
  serve("a");
  bool streamed = false;
  auto response = client(Trust::pinned(certs_->pem("a")))
                      .send({.url = url("/status/503/Service%20Unavailable"),
                             .on_chunk = [&](std::string_view) { return streamed = true; }});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status_line(), "503 Service Unavailable");
  EXPECT_EQ(response->body, "status body");
  EXPECT_FALSE(streamed);
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToTheRequestsLimit) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  // The path /hops/N gives N redirects before the final answer. With a limit of 10, 10 hops arrive
  // and 11 fail; with a limit of 0 the first 302 is itself the answer, body included.
  struct Case {
    std::string name;
    int hops;
    int max_redirects;
    bool streamed;
    std::optional<std::string> body;  // none: the request fails
    int status = 200;
  } cases[] = {
      {"not followed by default", 1, 0, false, "hop body ", 302},
      {"within the limit, collected", 10, 10, false, "arrived"},
      {"within the limit, streamed", 3, 10, true, "arrived"},
      {"one past the limit", 11, 10, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string streamed;
    std::vector<std::string> heads;  // status and stated length of each head the receiver saw
    HttpRequest request{.url = url("/hops/" + std::to_string(c.hops)), .max_redirects = c.max_redirects};
    if (c.streamed) {
      request.on_chunk = [&](std::string_view chunk) { return streamed.append(chunk), true; };
      request.on_head = [&](const HttpResponse& head) {
        heads.push_back(std::to_string(head.status) + " " + std::string(head.header("content-length").value_or("-")));
        return true;
      };
    }
    auto response = http.send(request);
    if (!c.body) {
      ASSERT_FALSE(response);
      // The error must name the limit, which is 10 in the one case that fails.
      EXPECT_NE(response.error().message().find("10"), std::string::npos) << response.error().message();
      continue;
    }
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(c.streamed ? streamed : response->body, *c.body);
    if (c.streamed) {
      // Exactly one head: the final 200 with the 7 bytes of "arrived". The heads of the three
      // redirects before it must not reach the receiver.
      EXPECT_EQ(heads, std::vector<std::string>{"200 7"});
    }
    // The headers are the last response's alone.
    EXPECT_EQ(response->header("x-hop").has_value(), c.status == 302);
  }
}

// Binding to port 0 lets the kernel pick a free port, which getsockname() then reads back. The
// socket never listens and is closed, so connecting to that port is refused.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(HttpClientTest, FailuresAreErrorsWithCurlsText) {
  // A second peer that takes connections but gives no answer, so only the request's own 300 ms
  // time-out ends that case.
  Peer silent({"hang"});
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  // The two splitting cases aim at a working server. Sent as given, "1\r\nX-B: 2" would end the
  // X-A line and add a second header, so the client has to reject such values before sending.
  struct Case {
    std::string name;
    HttpRequest request;
    std::string error;
  } cases[] = {
      {"refused", {.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/"}, "Couldn't connect to server"},
      {"no answer", {.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/", .timeout = 300ms}, "timed out"},
      {"not a URL", {.url = "https:// bad"}, "URL"},
      {"not http", {.url = "file:///etc/hostname"}, "Protocol \"file\" not supported"},
      {"header splitting", HttpRequest{.url = url("/echo")}.header("X-A", "1\r\nX-B: 2"),
       "invalid value for header `X-A`"},
      {"method splitting", {.method = "GET / HTTP/1.1\r\n", .url = url("/echo")}, "invalid HTTP method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    auto response = http.send(c.request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message().find(c.error), std::string::npos) << response.error().message();
  }
  // Checked once after all cases: none of them may have put a request through to the serving peer.
  EXPECT_TRUE(requests_seen().empty());
}

// The client's port identifies a connection, as it stays the same for as long as the connection is
// open. The 404 in the middle shows that a refusal leaves the connection usable.
TEST_F(HttpClientTest, AClientReusesItsConnectionsAndAFreshOneDoesNot) {
  serve("a");
  auto trust = Trust::pinned(certs_->pem("a"));
  auto first = client(trust);
  for (const auto* path : {"/status/200/OK", "/status/404/Not%20Found", "/status/200/OK"})
    ASSERT_TRUE(first.send({.url = url(path)}));
  // The first client is still alive here and its connection can keep its port, so a connection
  // made by the new client has to show a different one.
  ASSERT_TRUE(client(trust).send({.url = url("/status/200/OK")}));
  std::vector<int> ports;
  for (const auto& seen : requests_seen()) ports.push_back(seen["client_port"].get<int>());
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
  EXPECT_NE(ports[3], ports[0]);
}

TEST_F(HttpClientTest, AsyncRequestsCompleteOffTheCallersThread) {
  serve("a");
  auto http = client(Trust::pinned(certs_->pem("a")));
  auto future = http.send_async({.url = url("/status/202/Accepted")});

  // The callback holds a reference to this promise, so it must outlive the call. Waiting on its
  // future below keeps the test from ending before the callback has run.
  std::promise<std::pair<std::thread::id, Result<HttpResponse>>> done;
  http.send_async({.url = url("/status/200/All%20Good")}, [&](Result<HttpResponse> r) {
    done.set_value({std::this_thread::get_id(), std::move(r)});
  });
  auto [thread, second] = done.get_future().get();
  EXPECT_NE(thread, std::this_thread::get_id());
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->status_line(), "200 All Good");

  // The future belongs to the request started first but is read last; the test assumes no order
  // between the two.
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  auto first = future.get();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->status_line(), "202 Accepted");
}

// What one broken-off connection may have taken from an endless peer: the
// cap plus what the sockets' buffers held. Without a cap it is the peer's
// whole sending rate for the time-out, hundreds of MB.
constexpr long long kBoundedRead = 32ll << 20;

TEST(HttpClientCap, EndlessRepliesEndAtTheCapAndTheirConnectionsClose) {
  using fakes::Endless;
  struct Case {
    std::string name;
    Endless kind;
    bool lines;  // streamed line by line
  } cases[] = {
      {"endless body", Endless::body, false},
      {"endless headers", Endless::headers, false},
      {"endless chunked body", Endless::chunked, false},
      {"endless line of a stream", Endless::chunked, true},
      {"endless headers of a stream", Endless::headers, true},
  };
  // 65,536 bytes. It has to hold for headers and for a single unfinished line as well as for a
  // collected body.
  constexpr std::size_t cap = 64 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::EndlessPeer peer(c.kind);
    auto http = HttpClient::create(Trust::pinned(peer.cert_pem()));
    ASSERT_TRUE(http);
    HttpRequest request{.url = peer.url("/"), .timeout = 5s, .max_reply_bytes = cap};
    // Always asks for more, so only the cap can end the stream.
    if (c.lines) request.on_line = [](std::string_view) { return true; };
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto answer = http->send(request);
      ASSERT_FALSE(answer);
      // Compared in full, so that running into the 5 s time-out doesn't pass for reaching the cap.
      EXPECT_EQ(answer.error().message(), reply_over_cap(cap));
    }
    // The second attempt came on a connection of its own; none stays open.
    EXPECT_TRUE(core::testing::eventually([&] {
      auto seen = peer.connections();
      return seen.accepted == 2 && seen.open == 0;
    })) << peer.connections().accepted << " accepted, " << peer.connections().open << " open";
    EXPECT_LT(peer.connections().max_sent, kBoundedRead);
  }
}

TEST(HttpClientCap, RequestsBeyondTheConnectionCapWaitForAFreeOne) {
  fakes::EndlessPeer peer(fakes::Endless::body);
  constexpr std::size_t connections = 2;
  auto http = HttpClient::create(Trust::pinned(peer.cert_pem()), connections);
  ASSERT_TRUE(http);
  // Long enough for every request to overlap the others without a cap.
  constexpr std::size_t cap = 8 << 20;
  std::vector<std::future<Result<HttpResponse>>> answers;
  // All eight are started before the first answer is awaited, so they compete for the two
  // connections.
  for (int i = 0; i < 8; ++i)
    answers.push_back(http->send_async({.url = peer.url("/"), .timeout = 20s, .max_reply_bytes = cap}));
  for (auto& answer : answers) {
    auto got = answer.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), reply_over_cap(cap));
  }
  // Waits for the last connection to close, so that the counts taken next are final.
  EXPECT_TRUE(core::testing::eventually([&] { return peer.connections().open == 0; }));
  auto seen = peer.connections();
  // A reply cut off at the cap leaves its connection unusable, so eight requests need eight
  // connections, though only two may be open at a time.
  EXPECT_EQ(seen.accepted, 8);
  // The peer notices a closed connection at its next write, which may come
  // just after the accept of the one that replaced it.
  EXPECT_LE(seen.max_open, static_cast<int>(connections) + 1);
}

}  // namespace
}  // namespace core::net
