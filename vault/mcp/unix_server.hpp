#pragma once
// The accept loop and connection handling both vault sockets share: one
// request read to its end (within a size cap and a time limit), one reply
// written, then the connection closes. The socket file is owner-only from
// the moment it exists, and peers running as another user are refused.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/base/error.hpp"

namespace core::net {
class Runtime;
}

namespace lockmere::mcp {

struct ReadLimits {
  std::size_t max_bytes = 1 << 20;
  std::chrono::milliseconds time{10'000};
};

// Sends the reply text; callable once, from any thread.
using Replier = std::function<void(std::string reply)>;
// Gets the request's bytes, or why they could not be read whole (too large,
// too slow), and answers through the replier.
using RequestHandler = std::function<void(core::Result<std::string> request, Replier reply)>;

class UnixServer {
 public:
  struct Options {
    std::string accept_error_prefix;  // "<prefix>: <error>" is logged on a failed accept
    ReadLimits limits;
  };

  // Removes whatever is at `path`, binds there (mode 0600) and accepts on the
  // runtime until stopped. Fails with the system's text when binding fails.
  static core::Result<UnixServer> start(core::net::Runtime& runtime, const std::filesystem::path& path,
                                        RequestHandler handler, Options options);

  UnixServer(UnixServer&&) noexcept;
  UnixServer& operator=(UnixServer&&) noexcept;
  ~UnixServer();  // stops accepting; connections in progress finish

  void stop();

  struct Impl;

 private:
  explicit UnixServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// A line on standard error, as the sockets log.
void log_line(const std::string& line);

}  // namespace lockmere::mcp
