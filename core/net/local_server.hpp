#pragma once
// A local (Unix-domain) socket server: one request per connection, read as
// one complete JSON value within a size cap and a time limit, handed to a
// handler, its answer written back, then the connection closes. The socket
// file is owner-only from the moment bind creates it, and peers running as
// another user are refused.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/net/runtime.hpp"

namespace core::net {

// What one message on a local socket may take, in either direction.
struct LocalLimits {
  std::size_t max_bytes = 1 << 20;
  // From accepting (or connecting) to the message's last byte; a server's
  // reply gets as long again to be written.
  std::chrono::milliseconds time{10'000};
};

struct LocalServerOptions {
  std::string label;       // names the socket in log lines
  std::string log_target;  // the core::log target
  std::string log_prefix;  // begins every log line
  LocalLimits limits;
  // Open connections; a new one beyond it is closed at once.
  std::size_t max_connections = 256;
  // Written to a peer that runs as another user before it is closed; empty:
  // closed without a word.
  std::string refusal;
  // How often one kind of repeated failure is written to the log.
  std::chrono::milliseconds log_interval{60'000};
};

// Sends the reply text; callable once, from any thread.
using LocalReplier = std::function<void(std::string reply)>;
// Gets the request's bytes (everything received, when the peer closed before
// a complete value), or why they could not be read whole: "request larger
// than <max> bytes" or "request not complete within <time> ms". Answers
// through the replier, at once or later. A peer that closes before sending
// a byte is not handed on.
using LocalHandler = std::function<void(Result<std::string> request, LocalReplier reply)>;

class LocalServer {
 public:
  // Removes whatever is at `path`, binds there (mode 0600 whatever the umask)
  // and accepts on the runtime until stopped. Fails with the system's text
  // when binding fails; logging that is left to the caller. Refused peers
  // and connections over the cap are logged at warn, requests cut off at
  // the size cap or the time limit at debug, each kind at most once per
  // `log_interval` with the count of those held back.
  static Result<LocalServer> start(Runtime& runtime, const std::filesystem::path& path, LocalHandler handler,
                                   LocalServerOptions options);

  LocalServer(LocalServer&&) noexcept;
  LocalServer& operator=(LocalServer&&) noexcept;
  ~LocalServer();  // stops accepting; connections in progress finish

  void stop();

  struct Impl;

 private:
  explicit LocalServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace core::net
