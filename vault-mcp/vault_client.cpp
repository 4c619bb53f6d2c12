#include "vault-mcp/vault_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/base/json_reader.hpp"
#include "vault/lib/location.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;

std::string system_message(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool connect_to(const Fd& fd, const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd.get() < 0 || path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

std::optional<std::string> write_all(const Fd& fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_message(errno);
    if (n == 0) return system_message(EPIPE);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// Reads until the bytes so far parse as one JSON value, or the vault closes.
std::expected<std::string, std::string> read_reply(const Fd& fd) {
  std::string reply;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_message(errno));
    if (n == 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(n));
    if (core::json::parse_strict(reply)) return reply;
  }
}

}  // namespace

std::string socket_path() {
  const char* env = std::getenv("HOME");
  const std::string home = env ? env : "/tmp";
  if (auto dir = lockmere::preferred_vault_dir(home)) return *dir + "/mcp.sock";
  return home + "/.lockmere/mcp.sock";
}

Outcome call_vault(std::string_view cmd, std::optional<std::string> name, std::optional<std::string> field) {
  Json request{{"cmd", cmd}};
  if (name) request["name"] = std::move(*name);
  if (field) request["field"] = std::move(*field);
  return send_raw_request(socket_path(), request);
}

Outcome send_raw_request(const std::string& path, const Json& request) {
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connect_to(fd, path)) return std::unexpected(std::string(kNotRunning));
  if (auto failed = write_all(fd, core::json::compact(request) + "\n")) return std::unexpected(*failed);
  auto bytes = read_reply(fd);
  if (!bytes) return std::unexpected(bytes.error());
  auto node = core::json::parse_strict(*bytes);
  if (!node) return std::unexpected(node.error().message());
  const Json reply = core::json::to_json(*node);
  if (reply.is_object() && reply.value("ok", Json()) == Json(true)) return reply.value("data", Json());
  if (auto error = core::json::string_member(reply, "error"))
    return std::unexpected(*error);
  return std::unexpected(std::string("Unknown error"));
}

}  // namespace lockmere_mcp
