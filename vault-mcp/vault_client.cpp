#include "vault-mcp/vault_client.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/base/json_reader.hpp"
#include "vault/lib/location.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;
using Kind = core::net::LocalFailure::Kind;

// Far beyond any answer of the vault; a reply growing past it is not one.
constexpr std::size_t kReplyMax = 64 << 20;

thread_local core::net::LocalWatch* watching = nullptr;

std::string no_answer_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string within = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "Lockmere did not answer within " + within;
}

Outcome exchange(const std::string& path, std::string_view request, std::chrono::milliseconds limit) {
  auto exchanged = core::net::local_request(path, request, {.max_bytes = kReplyMax, .time = limit}, watching);
  std::string bytes;
  if (exchanged) {
    bytes = std::move(*exchanged);
  } else {
    switch (exchanged.error().kind) {
      case Kind::no_socket:
      case Kind::refused: return std::unexpected(std::string(kNotRunning));
      case Kind::timed_out: return std::unexpected(no_answer_text(limit));
      // What the vault sent before it closed is its reply; reading it says what is wrong with it.
      case Kind::closed_early: bytes = std::move(exchanged.error().received); break;
      default: return std::unexpected(exchanged.error().message);
    }
  }
  auto node = core::json::parse_strict(bytes);
  if (!node) return std::unexpected(node.error().message());
  // Read from the node: `data` is handed on as read, for the agent's text to
  // be written from it without a JSON value in between.
  using core::json::Node;
  if (const Node* ok = core::json::member(*node, "ok"); ok && ok->kind == Node::Kind::boolean && ok->boolean) {
    Node* data = core::json::member(*node, "data");
    return data ? std::move(*data) : Node();
  }
  if (const Node* error = core::json::member(*node, "error"); error && error->kind == Node::Kind::string)
    return std::unexpected(error->text);
  return std::unexpected(std::string("Unknown error"));
}

}  // namespace

std::string socket_path() {
  const char* env = std::getenv("HOME");
  const std::filesystem::path home(env ? env : "/tmp");
  if (auto dir = lockmere::preferred_vault_dir(home)) return std::move(*dir) + "/mcp.sock";
  return home.native() + "/.lockmere/mcp.sock";
}

Outcome call_vault(std::chrono::milliseconds limit, std::string_view cmd, std::optional<std::string_view> name,
                   std::optional<std::string_view> field) {
  // The compact object written key by key, in the order a JSON object keeps
  // its keys, without building one.
  std::string request;
  request.reserve(64);  // room for the usual request
  request.append(R"({"cmd":)").append(core::json::compact_string(cmd));
  if (field) request.append(R"(,"field":)").append(core::json::compact_string(*field));
  if (name) request.append(R"(,"name":)").append(core::json::compact_string(*name));
  request.append("}\n");
  return exchange(socket_path(), request, limit);
}

WatchWhileWaiting::WatchWhileWaiting(core::net::LocalWatch& watch) : outer_(std::exchange(watching, &watch)) {}
WatchWhileWaiting::~WatchWhileWaiting() { watching = outer_; }

Outcome send_raw_request(const std::string& path, const Json& request, std::chrono::milliseconds limit) {
  return exchange(path, core::json::compact(request) + "\n", limit);
}

}  // namespace lockmere_mcp
