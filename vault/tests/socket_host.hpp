#pragma once
// For the sockets' own tests: both sockets served from a vault in a
// directory of the test's choosing, and a plain client that writes a
// request in chunks and reads the reply to the end of the stream.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/net/runtime.hpp"
#include "vault/canvas_ipc/canvas_socket.hpp"
#include "vault/mcp/mcp_socket.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::testing {

struct SocketHost {
  explicit SocketHost(std::filesystem::path dir, mcp::ReadLimits limits = {})
      : vault(std::make_shared<SharedVault>(VaultManager::open(dir).value())), dir(std::move(dir)) {
    mcp.emplace(mcp::start_mcp_socket_server(runtime, mcp_sock(), vault, limits).value());
    canvas.emplace(canvas_ipc::start_canvas_socket(runtime, canvas_sock(), vault, limits).value());
  }
  ~SocketHost() {
    mcp.reset();
    canvas.reset();
    runtime.stop();
  }
  std::filesystem::path mcp_sock() const { return dir / "mcp.sock"; }
  std::filesystem::path canvas_sock() const { return dir / "canvas.sock"; }

  std::shared_ptr<SharedVault> vault;  // outlives the runtime: queued work holds its lock
  std::filesystem::path dir;
  core::net::Runtime runtime{2};
  std::optional<core::net::LocalServer> mcp;
  std::optional<core::net::LocalServer> canvas;
};

// Writes the chunks with a pause between them, then reads until the server
// closes. "" when it closed without a reply; "connect failed" when nothing listens.
inline std::string request_reply(const std::filesystem::path& path, const std::vector<std::string>& chunks,
                            std::chrono::milliseconds pause = {}, bool close_after_writing = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    // A server that has answered early stops reading: go on to its reply.
    if (::send(fd, chunks[i].data(), chunks[i].size(), MSG_NOSIGNAL) < 0) break;
  }
  if (close_after_writing) ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

inline std::string request_reply(const std::filesystem::path& path, const std::string& request) {
  return request_reply(path, std::vector<std::string>{request});
}

}  // namespace lockmere::testing
