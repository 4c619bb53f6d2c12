#include "canvas/lockmere/vault_socket.hpp"

#include "core/base/paths.hpp"
#include "core/net/local_client.hpp"
#include "vault/lib/location.hpp"

namespace tessaly::lockmere {
namespace {

using Kind = core::net::LocalFailure::Kind;

// Far beyond the largest list of secrets; a reply growing past it is not one.
constexpr std::size_t kReplyMax = 64 << 20;

std::string exchange_failure(const core::net::LocalFailure& failure, std::chrono::milliseconds limit) {
  switch (failure.kind) {
    case Kind::no_socket:
    case Kind::refused:
    case Kind::failed: return "Hoardwell not running: " + failure.reason;
    // Someone else's program at the vault's path is no vault of ours.
    case Kind::foreign_peer: return "Hoardwell not running: " + failure.message;
    case Kind::send_failed: return "Write error: " + failure.reason;
    case Kind::receive_failed: return "Read error: " + failure.reason;
    case Kind::too_large: return "Read error: " + failure.message;
    case Kind::timed_out: return "Hoardwell did not answer within " + std::to_string(limit.count()) + " ms";
    case Kind::closed_early: break;
  }
  return {};
}

}  // namespace

std::filesystem::path canvas_socket_path() {
  const std::filesystem::path home = core::paths::home_dir().value_or(".");
  if (auto dir = ::lockmere::preferred_vault_dir(home)) return std::filesystem::path(*dir) / "canvas.sock";
  return home / ".lockmere" / "canvas.sock";
}

VaultSocket default_vault_socket() { return {.path = canvas_socket_path}; }

std::expected<core::json::Node, std::string> send_request(const VaultSocket& socket,
                                                          const core::json::Json& request) {
  auto exchanged = core::net::local_request(socket.path().string(), core::json::compact(request),
                                            {.max_bytes = kReplyMax, .time = socket.time_limit});
  std::string bytes;
  if (exchanged) {
    bytes = std::move(*exchanged);
  } else if (exchanged.error().kind == Kind::closed_early) {
    // What the vault wrote before it closed is its whole reply, complete or not.
    bytes = std::move(exchanged.error().received);
  } else {
    return std::unexpected(exchange_failure(exchanged.error(), socket.time_limit));
  }
  auto reply = core::json::parse_strict(bytes);
  if (!reply) return std::unexpected("Parse error: " + reply.error().message());
  return std::move(*reply);
}

}  // namespace tessaly::lockmere
