#include "vault/mcp/mcp_socket.hpp"

#include "vault/mcp/commands.hpp"
#include "vault/mcp/log_line.hpp"
#include "vault/mcp/request.hpp"

namespace lockmere::mcp {

std::string foreign_peer_reply() { return Reply::failure("Permission denied: the peer runs as another user").text(); }

core::Result<core::net::LocalServer> start_mcp_socket_server(core::net::Runtime& runtime,
                                                             const std::filesystem::path& path,
                                                             std::shared_ptr<SharedVault> vault, ReadLimits limits) {
  auto serve = [&runtime, vault](core::Result<std::string> bytes, core::net::LocalReplier reply) {
    if (!bytes) return reply(Reply::failure("Invalid request: " + bytes.error().message()).text());
    auto request = parse_mcp_request(*bytes);
    if (!request) return reply(Reply::failure("Invalid request: " + request.error().message()).text());
    // A free vault is used at once, here on the runtime, without a hand-over to another thread.
    if (auto free = vault->try_lock()) {
      const Reply answer = handle_request(*request, **free);
      free.reset();  // released before the reply is written
      return reply(answer.text());
    }
    vault->lock_async([&runtime, request = std::move(*request), reply](SharedVault::Guard granted) {
      // The lock may be handed over on the thread that released it: work on the runtime instead.
      auto guard = std::make_shared<std::optional<SharedVault::Guard>>(std::move(granted));
      runtime.post([guard, request, reply] {
        const Reply answer = handle_request(request, ***guard);
        guard->reset();  // released before the reply is written
        reply(answer.text());
      });
    });
  };
  auto server = core::net::LocalServer::start(
      runtime, path, std::move(serve),
      {.label = "MCP socket", .log_target = "lockmere", .limits = limits, .refusal = foreign_peer_reply()});
  if (!server) log_line("Failed to bind MCP socket: " + server.error().message());
  return server;
}

}  // namespace lockmere::mcp
