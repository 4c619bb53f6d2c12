#pragma once
// A companion server program under test: a fresh self-signed identity for
// localhost and 127.0.0.1 in a temporary directory, the program started with
// PORT (a free port), TLS_CERT_FILE, TLS_KEY_FILE, the token variable and the
// extra variables given, and its GET /health awaited. Include
// core/testing/private_network.hpp in the test so its port is its own.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/child_process.hpp"

namespace core::companion::testing {

struct ServerIdentity {
  std::filesystem::path cert_file;  // PEM; also the CA file clients trust
  std::filesystem::path key_file;
  std::string cert_pem;
  std::string token;  // 32 lowercase hex digits
};

// A loopback port nothing listens on at the moment of the call.
std::uint16_t free_port();

// Writes server.crt, server.key and token (0600) into `dir`.
ServerIdentity make_identity(const std::filesystem::path& dir);

struct ServerSpec {
  std::filesystem::path program;        // e.g. the THINKREL_SERVER_EXE definition
  std::string token_variable;           // THINKREL_BEARER_TOKEN
  std::map<std::string, std::string> env;  // more variables (HOME, DATABASE_URL, ...)
  std::optional<std::uint16_t> port;    // a free one when none
};

class RunningServer {
 public:
  // Starts the program and waits (up to `ready`) for GET /health to answer
  // 200; started() is false when it did not.
  RunningServer(ServerSpec spec, const std::filesystem::path& identity_dir,
                std::chrono::milliseconds ready = std::chrono::seconds(20));

  bool started() const { return started_; }
  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://localhost:<port>"
  const ServerIdentity& identity() const { return identity_; }
  core::testing::ChildProcess& process() { return *child_; }

  // SIGKILL, reaped; then start() again on the same port and identity.
  void kill();
  bool start(std::chrono::milliseconds ready = std::chrono::seconds(20));

 private:
  ServerSpec spec_;
  ServerIdentity identity_;
  std::uint16_t port_ = 0;
  std::unique_ptr<core::testing::ChildProcess> child_;
  bool started_ = false;
};

}  // namespace core::companion::testing
