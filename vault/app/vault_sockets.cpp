#include "vault/app/vault_sockets.hpp"

#include "vault/canvas_ipc/canvas_socket.hpp"

namespace lockmere::app {
namespace {

constexpr const char* kMcpSocket = "mcp.sock";
constexpr const char* kCanvasSocket = "canvas.sock";

template <class T>
std::optional<T> kept(core::Result<T> started) {
  if (!started) return std::nullopt;  // the server has logged why
  return std::move(*started);
}

}  // namespace

void VaultSockets::serve_in(const std::filesystem::path& dir) {
  std::lock_guard lock(mutex_);
  // The old servers stop before the new ones bind: the same folder again
  // must not lose its fresh socket files to the old servers' clean-up.
  mcp_.reset();
  canvas_.reset();
  if (dir_ && *dir_ != dir) {
    std::error_code ignored;
    std::filesystem::remove(*dir_ / kMcpSocket, ignored);
    std::filesystem::remove(*dir_ / kCanvasSocket, ignored);
  }
  dir_ = dir;
  mcp_ = kept(mcp::start_mcp_socket_server(runtime_, dir / kMcpSocket, vault_, limits_));
  canvas_ = kept(canvas_ipc::start_canvas_socket(runtime_, dir / kCanvasSocket, vault_, limits_));
}

}  // namespace lockmere::app
