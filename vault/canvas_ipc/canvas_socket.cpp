/*
 * Starts a local server at the given path whose callback turns incoming bytes into a request,
 * passes it to handle and sends back the text of the answer.
 */
#include "vault/canvas_ipc/canvas_socket.hpp"

#include "core/base/json.hpp"
#include "vault/canvas_ipc/handle.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::canvas_ipc {

core::Result<core::net::LocalServer> start_canvas_socket(core::net::Runtime& runtime,
                                                         const std::filesystem::path& path,
                                                         std::shared_ptr<SharedVault> vault,
                                                         mcp::ReadLimits limits) {
  // The runtime is held by reference and must outlive the server; the vault is a shared pointer,
  // so the callback keeps it alive.
  auto serve = [&runtime, vault](core::Result<std::string> bytes, core::net::LocalReplier reply) {
    if (!bytes) return reply(CanvasResponse::failure("Invalid JSON: " + bytes.error().message()).text());
    auto request = parse_canvas_request(*bytes);
    if (!request) return reply(CanvasResponse::failure("Invalid JSON: " + request.error().message()).text());
    // The replier is captured by copy because the answer may come after this callback has
    // returned, once the vault's lock is granted.
    handle(*request, vault, runtime, [reply](CanvasResponse answer) { reply(answer.text()); });
  };
  auto server = core::net::LocalServer::start(
      runtime, path, std::move(serve),
      {.label = "canvas_ipc", .log_target = "lockmere", .limits = limits, .refusal = mcp::foreign_peer_reply()});
  if (!server)
    mcp::log_line("canvas_ipc: failed to bind " + core::json::compact(core::json::Json(path.string())) + ": " +
                  server.error().message());
  return server;
}

}  // namespace lockmere::canvas_ipc
