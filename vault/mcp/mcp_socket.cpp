#include "vault/mcp/mcp_socket.hpp"

#include "core/net/runtime.hpp"
#include "vault/mcp/commands.hpp"
#include "vault/mcp/request.hpp"

namespace lockmere::mcp {

core::Result<UnixServer> start_mcp_socket_server(core::net::Runtime& runtime, const std::filesystem::path& path,
                                                 std::shared_ptr<SharedVault> vault, ReadLimits limits) {
  auto serve = [&runtime, vault](core::Result<std::string> bytes, Replier reply) {
    if (!bytes) return reply(Reply::failure("Invalid request: " + bytes.error().message()).text());
    auto request = parse_mcp_request(*bytes);
    if (!request) return reply(Reply::failure("Invalid request: " + request.error().message()).text());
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
  auto server = UnixServer::start(runtime, path, std::move(serve),
                                  {.accept_error_prefix = "MCP socket accept error", .limits = limits});
  if (!server) log_line("Failed to bind MCP socket: " + server.error().message());
  return server;
}

}  // namespace lockmere::mcp
