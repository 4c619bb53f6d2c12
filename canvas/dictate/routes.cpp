/*
 * Serves a health check and a dictation endpoint that turns a JSON body into an event for the
 * page. build_router puts the bearer check around the dictation route alone. A request there is
 * read, checked for shape, reported to the hub when a client is present, and then emitted. The
 * handlers share one constant RouterState.
 */
#include "canvas/dictate/routes.hpp"

#include <optional>

#include "canvas/hub_link/registration.hpp"
#include "core/base/clock.hpp"
#include "core/base/json.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"

namespace tessaly::dictate {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::net::Response;

struct DictatePayload {
  std::string text;
  bool enter = false;

  static const core::json::RecordSchema<DictatePayload>& schema() {
    using core::json::field;
    static const core::json::RecordSchema<DictatePayload> s{
        "DictatePayload",
        {field("text", &DictatePayload::text), field("enter", &DictatePayload::enter).or_default(false)}};
    return s;
  }
};

// The code point starting at `i`, stepping past it; a byte that starts no
// sequence counts as itself (request bodies reach here as checked UTF-8).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three.
  const auto lead = static_cast<unsigned char>(s[i++]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // The mask drops the length bits of the lead. For 0xC3 0xA9 it is 0x1F and leaves 3; the loop
  // then gives (3 << 6) | 0x29 = 0xE9.
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  // The size check stops a sequence cut off at the end from being read past the text.
  for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

Response health(core::net::Request&) {
  const OrderedJson body = {{"app", "Tessaly"}, {"status", "ok"}, {"timestamp", core::unix_ms_now()}};
  return Response::json(200, core::json::compact(body));
}

// A sequence longer than the record is text that should not be there, not
// a record of the wrong shape.
std::optional<Response> too_many_items(const core::json::Node& body) {
  // Must match the number of fields in the schema. ["hi", true] passes, while ["hi", true, 1] is
  // refused at the position of the 1.
  constexpr std::size_t kFields = 2;
  if (body.kind != core::json::Node::Kind::array || body.items.size() <= kFields) return std::nullopt;
  const auto& extra = body.items[kFields];
  return Response::text(400, "Failed to parse the request body as JSON: trailing characters at line " +
                                 std::to_string(extra.line) + " column " + std::to_string(extra.column));
}

// Every refusal comes before the first effect, so a bad body reaches neither the hub nor the page.
// The hub gets the word count, not the text.
Response dictate(const RouterState& state, core::net::Request& req) {
  auto node = core::net::read_json_node(req);
  if (!node) return std::move(node.error());
  if (auto refused = too_many_items(*node)) return std::move(*refused);
  auto payload = core::json::read_as<DictatePayload>(*node);
  if (!payload) return core::net::unfit_body(payload.error());

  // Copied out under the lock; the post runs on the copy, off the request's path.
  if (auto client = state.hub ? state.hub->get() : nullptr)
    hub::post_canvas_event(*client, "tessaly.dictate.received",
                           Json{{"enter", payload->enter}, {"word_count", word_count(payload->text)}});
  state.events->emit("murmelle:inject", OrderedJson{{"text", payload->text}, {"enter", payload->enter}});
  return Response::json(200, R"({"ok":true})");
}

}  // namespace

// Counts the changes from white space to text, so "  hi  there " gives 2 and an empty text 0.
std::size_t word_count(std::string_view utf8) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const bool space = is_white_space(next_code_point(utf8, i));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::shared_ptr<const core::net::Router> build_router(RouterState state) {
  // The route's handler holds this pointer, so the state lives as long as the route does.
  auto shared = std::make_shared<const RouterState>(std::move(state));
  core::net::RouteSet open;
  open.route("GET", "/health", health);
  core::net::RouteSet guarded;
  guarded.route("POST", "/dictate", [shared](core::net::Request& req) { return dictate(*shared, req); });
  guarded.layer(core::net::bearer_guard(shared->token));
  auto router = std::make_shared<core::net::Router>();
  // The CORS layer goes on after both sets are joined, so it covers the open and the guarded
  // route.
  router->join(std::move(open)).join(std::move(guarded)).layer(core::net::cors_permissive());
  return router;
}

}  // namespace tessaly::dictate
