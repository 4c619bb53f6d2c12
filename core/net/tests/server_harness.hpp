#pragma once
// Test support for the servers: a TLS context with a fresh self-signed
// certificate, a server on a free loopback port, outside clients (curl for
// HTTP/1.1, Python's h2 for HTTP/2 without negotiation, Python's websockets)
// and capture of the log output.

#include <fcntl.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/log.hpp"
#include "core/net/listener.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"
#include "core/proc/process.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/temp_env.hpp"

namespace core::net::testing {

inline const std::filesystem::path kScripts = std::filesystem::path(__FILE__).parent_path();

struct Run {
  int exit = -1;
  std::string out;
};

// Runs a program with an argument vector; its standard output is returned.
inline Run run(const std::vector<std::string>& argv) {
  auto done = core::proc::run({.argv = argv, .err = core::proc::Output::discard});
  if (!done) return {};
  return {.exit = done->status.exited() ? done->status.code : -1, .out = std::move(done->out)};
}

// A server context for a self-signed certificate made once per test program.
inline std::shared_ptr<SSL_CTX> test_tls_context() {
  static core::testing::TempDir dir;
  static const bool made = [] {
    auto key = (dir.path() / "key.pem").string(), cert = (dir.path() / "cert.pem").string();
    return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", key, "-out", cert, "-subj", "/CN=localhost", "-days", "2"})
               .exit == 0;
  }();
  if (!made) throw std::runtime_error("openssl req failed");
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_file(ctx.get(), (dir.path() / "cert.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx.get(), (dir.path() / "key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("load test certificate");
  return ctx;
}

// A server for one router on a free port of 127.0.0.1.
class TestServer {
 public:
  explicit TestServer(Router router, ListenerOptions options = {}, unsigned threads = 4) : runtime_(threads) {
    options.address = "127.0.0.1";
    options.port = 0;
    if (options.label.empty()) options.label = "Test";
    if (options.log_target.empty()) options.log_target = "nettest";
    auto started = Listener::start(runtime_, std::move(options), test_tls_context(),
                                   std::make_shared<const Router>(std::move(router)));
    if (!started) throw std::runtime_error(started.error().chain());
    listener_.emplace(std::move(*started));
  }
  std::uint16_t port() const { return listener_->port(); }
  Runtime& runtime() { return runtime_; }

 private:
  Runtime runtime_;
  std::optional<Listener> listener_;
};

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Reads `curl -i` style output: status line, headers, blank line, body.
// Interim (1xx) replies before the final one are skipped.
inline Reply parse_reply(std::string out) {
  while (out.starts_with("HTTP/1.1 1") && out.find("\r\n\r\n") != std::string::npos)
    out.erase(0, out.find("\r\n\r\n") + 4);
  Reply r;
  std::size_t end = out.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  std::istringstream head(out.substr(0, end));
  std::string line;
  std::getline(head, line);
  std::istringstream status_line(line);
  std::string version;
  status_line >> version >> r.status;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers[name] = value;
  }
  r.body = out.substr(end + 4);
  return r;
}

enum class Protocol { http1, http2 };
inline const char* name(Protocol p) { return p == Protocol::http1 ? "HTTP/1.1" : "HTTP/2"; }

struct Call {
  std::string method = "GET";
  std::string path = "/";
  std::vector<std::string> headers;  // "Name: value", sent as they are
  std::optional<std::size_t> body_size;  // that many "x"
  std::optional<std::string> body;
  bool unsized = false;  // the body without a declared length (chunked on HTTP/1.1)
};

inline Reply call(Protocol protocol, std::uint16_t port, const Call& c) {
  // Bodies go through a file: one argument may hold only 128 KiB.
  core::testing::TempDir dir;
  std::optional<std::string> body_file;
  if (c.body || c.body_size) {
    body_file = (dir.path() / "body").string();
    std::ofstream(*body_file, std::ios::binary) << (c.body ? *c.body : std::string(*c.body_size, 'x'));
  }
  std::vector<std::string> argv;
  if (protocol == Protocol::http1) {
    argv = {"curl", "-sk", "-i", "--http1.1", "--max-time", "20"};
    if (c.method == "HEAD") argv.push_back("--head");
    else argv.insert(argv.end(), {"-X", c.method});
    for (const auto& h : c.headers) argv.insert(argv.end(), {"-H", h});
    if (body_file) argv.insert(argv.end(), {"--data-binary", "@" + *body_file});
    if (c.unsized) argv.insert(argv.end(), {"-H", "Transfer-Encoding: chunked"});
    argv.push_back("https://127.0.0.1:" + std::to_string(port) + c.path);
  } else {
    argv = {"/usr/bin/python3", (kScripts / "h2_request.py").string(), std::to_string(port), c.method, c.path};
    for (const auto& h : c.headers) argv.insert(argv.end(), {"-H", h});
    if (body_file) argv.insert(argv.end(), {"--body-file", *body_file});
    if (c.unsized) argv.push_back("--no-length");
  }
  return parse_reply(run(argv).out);
}

using core::testing::CapturedOutput;

}  // namespace core::net::testing
