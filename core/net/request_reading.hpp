#pragma once
// Typed reading of a request's body, query and path parameters. A request
// that cannot be read gets the standard rejection, a short plain-text reply:
//   415 "Expected request with `Content-Type: application/json`"
//   413 "Failed to buffer the request body: length limit exceeded"
//   400 "Failed to parse the request body as JSON: ..."
//   422 "Failed to deserialize the JSON body into the target type: ..."
//   400 "Failed to deserialize query string: ..."
//   400 "Invalid URL: ..."
// Routes use them as `auto body = read_json<T>(req); if (!body) return body.error();`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json_reader.hpp"
#include "core/net/http.hpp"

namespace core::net {

// A read value, or the ready rejection.
template <class T>
using Read = std::expected<T, Response>;

// `application/json`, or an `application/...+json` type, parameters allowed.
bool is_json_content_type(std::string_view content_type);

// The whole body, or the 413 rejection when it went past the limit.
Read<std::string_view> read_body(const Request& req);

// The body as one strict JSON value, after the content-type and length checks.
Read<core::json::Node> read_json_node(const Request& req);
// The body as any JSON value.
Read<core::json::Json> read_json_value(const Request& req);

// Form decoding of a query: "&"-separated pairs, "+" a blank, percent escapes.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query);

// The 422 and query 400 replies for a reader's message.
Response unfit_body(const Error& error);
Response unfit_query(const Error& error);

template <class T>
Read<T> read_json(const Request& req) {
  auto node = read_json_node(req);
  if (!node) return std::unexpected(std::move(node.error()));
  auto value = core::json::read_as<T>(*node);
  if (!value) return std::unexpected(unfit_body(value.error()));
  return std::move(*value);
}

template <class T>
Read<T> read_query(const Request& req) {
  auto pairs = decode_form(req.query);
  auto value = core::json::read_form_as<T>(pairs);
  if (!value) return std::unexpected(unfit_query(value.error()));
  return std::move(*value);
}

// A path parameter as text, or as a decimal signed 64-bit integer.
Read<std::string> path_text(const Request& req, std::string_view name);
Read<std::int64_t> path_i64(const Request& req, std::string_view name);

}  // namespace core::net
