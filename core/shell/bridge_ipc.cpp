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

// Holds the runtime until the reply is written: the responder's connection
// lives on it. Members go in reverse order, the responder first.
struct PendingReply {
  std::shared_ptr<net::Runtime> runtime;
  net::Responder respond;

  void operator()(CommandResult result) const {
    if (result) return respond(net::Response::json(200, json::compact(*result)));
    respond(error_reply(400, result.error()));
  }
};

}  // namespace

net::Layer ipc_token_guard(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond, const net::Handler& next) {
    if (!state->window_for_bearer(req.headers)) return respond(error_reply(401, "missing or unknown bridge token"));
    next(std::move(req), std::move(respond));
  };
}

net::Handler ipc_handler(std::shared_ptr<const State> state) {
  return [state](net::Request req, net::Responder respond) {
    auto window = state->window_for_bearer(req.headers);
    if (!window) return respond(error_reply(401, "missing or unknown bridge token"));
    if (req.body_too_large) return respond(error_reply(413, "invalid request body: length limit exceeded"));
    auto args = arguments(req);
    if (!args) return respond(error_reply(400, "invalid request body: " + args.error()));
    std::string name = *req.param("command");
    state->dispatcher.invoke(name, Args(name, std::move(*args)), Caller{*window, true},
                             PendingReply{state->runtime, std::move(respond)});
  };
}

}  // namespace core::shell::bridge
