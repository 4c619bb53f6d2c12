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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  // Kills the program.
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  bool started() const { return started_; }
  // Its exit status when it ended before it served.
  std::optional<int> exit_code() const { return exit_code_; }
  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://localhost:<port>"
  const ServerIdentity& identity() const { return identity_; }
  // For signals and waits; its output is read by the server object.
  core::testing::ChildProcess& process() { return *child_; }
  // All the program wrote so far, standard output and error, in lines; each
  // line is also passed on to the test's standard error. Read as it comes,
  // so a program that logs much never blocks on a full pipe.
  std::string output() const;

  // SIGKILL, reaped; then start() again on the same port and identity.
  void kill();
  bool start(std::chrono::milliseconds ready = std::chrono::seconds(20));

 private:
  ServerSpec spec_;
  ServerIdentity identity_;
  std::uint16_t port_ = 0;
  std::unique_ptr<core::testing::ChildProcess> child_;
  bool started_ = false;
  std::optional<int> exit_code_;
  std::thread reader_;
  mutable std::mutex output_mutex_;
  std::string output_;
};

}  // namespace core::companion::testing
