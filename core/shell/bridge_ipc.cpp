/*
 * Turns a command request into a dispatcher call and its result into a JSON reply. The token guard
 * runs first, then the body limit, then the handler, which checks size and JSON before it gives
 * the call to the gate. The gate may run the call at once, keep it for later or refuse it, and
 * each of these paths answers through a PendingReply.
 */
#include "core/base/json_reader.hpp"
#include "core/shell/bridge_state.hpp"

namespace core::shell::bridge {

namespace {

// The body as the command's argument object ("{}" when empty).
std::expected<json::Json, std::string> arguments(const net::Request& req) {
  if (req.body.empty()) return json::Json::object();
  auto node = json::parse_strict(req.body);
  if (!node) return std::unexpected(node.error().message());
  if (node->kind != json::Node::Kind::object) return std::unexpected(std::string("expected a JSON object"));
  return json::to_json(*node);
}

// Whole multiples of 1 MiB are shortened: 2097152 gives "2 MiB", while 1500000 gives "1500000
// bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// Holds the runtime until the reply is written: the responder's connection
// lives on it. Members go in reverse order, the responder first. Copies
// share one answer.
struct PendingReply {
  std::shared_ptr<net::Runtime> runtime;
  net::Responder respond;
  // Let go by the transport once the reply is out.
  std::shared_ptr<const void> under_way;

  void operator()(CommandResult result) const {
    if (result) return send(net::Response::json(200, json::compact(*result)));
    send(error_reply(400, result.error()));
  }
  void send(net::Response response) const {
    // Ties the under-way count to the response, so the gate's close() can wait for the write and
    // not just for the answer.
    response.until_written = under_way;
    respond(std::move(response));
  }
};

}  // namespace

net::Layer ipc_token_guard(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond, const net::Handler& next) {
    if (!state->window_for_bearer(req.headers)) return respond(error_reply(401, "missing or unknown bridge token"));
    next(std::move(req), std::move(respond));
  };
}

net::Layer ipc_body_limit(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond, const net::Handler& next) {
    // The route has to supply the command parameter: it is dereferenced as it stands. An unknown
    // name gets the default limit.
    req.body_limit = state->dispatcher.body_limit(*req.param("command"));
    next(std::move(req), std::move(respond));
  };
}

net::Handler ipc_handler(std::shared_ptr<State> state) {
  return [state](net::Request req, net::Responder respond) {
    auto window = state->window_for_bearer(req.headers);
    if (!window) return respond(error_reply(401, "missing or unknown bridge token"));
    std::string name = *req.param("command");
    // Built before the size and JSON checks, so their error replies count as under way too.
    PendingReply reply{state->runtime, std::move(respond), state->gate.under_way()};
    if (req.body_too_large)
      return reply.send(error_reply(
          413, "invalid request body: length limit exceeded: command " + name + " takes at most " + size_text(req.body_limit)));
    auto args = arguments(req);
    if (!args) return reply.send(error_reply(400, "invalid request body: " + args.error()));
    const bool started = state->gate.admit(
        [state, name, args = std::move(*args), caller = Caller{*window, true}, reply]() mutable {
          state->dispatcher.invoke(name, Args(name, std::move(args)), caller, reply);
        },
        [reply](const std::string& why) { reply.send(error_reply(503, why)); });
    // admit() also returns true after a refusal, so false means held and nothing else.
    if (!started) state->log.debug("[shell] command {} waits until the setup is done", name);
  };
}

}  // namespace core::shell::bridge
