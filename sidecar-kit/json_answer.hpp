#pragma once
// One request whose answer is JSON, with the error texts the interface shows
// for the kit's servers and the hub alike:
//   "error sending request for url (<url>)"  no connection, refused, TLS
//                                             handshake, closed before the reply
//   "...: operation timed out"               the request's time limit passed
//   "error decoding response body"           a body that is not JSON (also an
//                                             empty one), or that broke off
// The status is not looked at: an error status with a JSON body is an answer.

#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"

namespace sidecar_kit {

inline constexpr std::string_view kDecodeError = "error decoding response body";

// The text of a request that failed before its answer was read.
std::string send_error_text(std::string_view url, const core::Error& error);

// Sends `request` and parses the body, members in the peer's order. Only
// https URLs are sent.
core::Result<core::json::OrderedJson> json_answer(const core::net::HttpClient& client,
                                                  const core::net::HttpRequest& request);

}  // namespace sidecar_kit
