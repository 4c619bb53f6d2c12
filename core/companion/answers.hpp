#pragma once
// The outer layers every companion server wraps its routes in.

#include <string>

#include "core/net/router.hpp"

namespace core::companion {

// Every answer is one JSON value: an answer whose body is empty or not JSON
// (the router's own 404, 405 and 500, the guard's 401, a 413 for a body over
// the cap) becomes {"error": <text>} with its status kept, e.g. "not found",
// "method not allowed", "unauthorized", "request body too large",
// "internal error"; a non-JSON text of a status under 400 becomes a JSON
// string. Only a 202 keeps its empty body (an MCP notification), and an MCP
// event stream keeps its "data:" lines.
core::net::Layer json_answers();

// The bearer guard on everything but GET (and HEAD) /health.
core::net::Layer bearer_except_health(std::string token);

// Refuses a body over `max_bytes` with 413 before it is read (by its
// Content-Length, and while it arrives when it has none).
core::net::Layer body_cap(std::size_t max_bytes);

}  // namespace core::companion
