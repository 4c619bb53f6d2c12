/*
 * Turns the raw parts of a request into values, or into the finished error response a route can
 * return as it is. A JSON body passes the content type check, the length check and the strict
 * parse in that order, and the first failure ends the reading. The query and path functions work
 * on their own parts and do not touch the body.
 */
#include "core/net/request_reading.hpp"

#include <charconv>

#include "core/base/trim.hpp"
#include "core/net/percent.hpp"

namespace core::net {
bool is_json_content_type(std::string_view content_type) {
  // Without a semicolon find gives npos and the whole header is taken. "Application/JSON;
  // charset=utf-8" becomes "application/json".
  std::string media = ascii_lower(trim_blanks(content_type.substr(0, content_type.find(';'))));
  if (media == "application/json") return true;
  std::string_view m = media;
  // The size test demands at least one character before the suffix: "application/problem+json"
  // passes, "application/+json" does not.
  return m.starts_with("application/") && m.size() > std::string_view("application/+json").size() &&
         m.ends_with("+json");
}

// The view points into req.body, so it must not outlive the request or a change to its body. A
// body of exactly body_limit bytes is accepted.
Read<std::string_view> read_body(const Request& req) {
  if (req.body_too_large || req.body.size() > req.body_limit)
    return std::unexpected(Response::text(413, "Failed to buffer the request body: length limit exceeded"));
  return std::string_view(req.body);
}

Read<core::json::Node> read_json_node(const Request& req) {
  // Checked before the length, so an oversized body of another type gets 415, not 413.
  const std::string* type = req.headers.first("content-type");
  if (type == nullptr || !is_json_content_type(*type))
    return std::unexpected(Response::text(415, "Expected request with `Content-Type: application/json`"));
  auto body = read_body(req);
  if (!body) return std::unexpected(std::move(body.error()));
  auto node = core::json::parse_strict(*body);
  if (!node)
    return std::unexpected(
        Response::text(400, "Failed to parse the request body as JSON: " + node.error().message()));
  return std::move(*node);
}

Read<core::json::Json> read_json_value(const Request& req) {
  auto node = read_json_node(req);
  if (!node) return std::unexpected(std::move(node.error()));
  return core::json::to_json(*node);
}

std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Skips empty items: "a=1&&b" gives (a, 1) and (b, empty).
    if (item.empty()) continue;
    // Only the first "=" splits, so "a=b=c" has the value "b=c". Decoding comes after splitting,
    // so an escaped "&" or "=" stays data. Repeated keys are kept, in order.
    auto eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    pairs.emplace_back(percent_decode(key, true), percent_decode(value, true));
  }
  return pairs;
}

Response unfit_body(const Error& error) {
  return Response::text(422, "Failed to deserialize the JSON body into the target type: " + error.message());
}

Response unfit_query(const Error& error) {
  return Response::text(400, "Failed to deserialize query string: " + error.message());
}

Read<std::string> path_text(const Request& req, std::string_view name) {
  const std::string* value = req.param(name);
  // A 500, since the handler asked for a name its route's pattern does not have; the client did
  // not cause it.
  if (value == nullptr)
    return std::unexpected(Response::text(500, "No path parameter `" + std::string(name) + "` in this route"));
  return *value;
}

Read<std::int64_t> path_i64(const Request& req, std::string_view name) {
  auto text = path_text(req, name);
  if (!text) return std::unexpected(std::move(text.error()));
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // from_chars stops at the first character it cannot use, so the end must be compared too: "12x"
  // is refused. So are "+5", a leading blank and 9223372036854775808, one past the largest value.
  if (text->empty() || ec != std::errc() || end != text->data() + text->size())
    return std::unexpected(Response::text(400, "Invalid URL: Cannot parse `" + *text + "` to a `i64`"));
  return v;
}

}  // namespace core::net
