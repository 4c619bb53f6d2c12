#pragma once
// The app's HTTPS client of its own companion server, and the standard
// request every knowledge command makes. Port, token and certificate are
// read afresh for each call, so a changed port or rotated credentials apply
// to the next command; nothing is kept between calls.

#include <chrono>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::api {

inline constexpr std::string_view kBuilderError = "builder error";

// The most one answer may hold: a document's whole content comes back in one.
inline constexpr std::size_t kReplyCap = std::size_t{256} << 20;

// A client that trusts server.crt beside the system's roots, with host-name
// checks (the server is reached as localhost, which its certificate names).
// Errors: the read's "<os text> (os error N)" for a missing or unreadable
// server.crt; "builder error" for a certificate that cannot be a root. A
// file without any PEM section leaves only the system's roots.
core::Result<core::net::HttpClient> api_client(const Profile& profile);

// "https://localhost:<port><path_and_query>", the port as configured now.
std::string server_url(const Profile& profile, std::string_view path_and_query);

// A request to the server with the bearer token ("Bearer " alone when there
// is no token file) and a time limit.
core::net::HttpRequest server_request(const Profile& profile, std::string method, std::string_view path_and_query,
                                      std::chrono::milliseconds timeout);

// The standard request: a client from api_client(), then the request's JSON
// answer (see json_answer.hpp for the texts).
core::Result<core::json::OrderedJson> call(const Profile& profile, const core::net::HttpRequest& request);

// GET /health through the same client without a token, within the
// profile's health limit: the health command of both apps.
core::Result<core::json::OrderedJson> get_health(const Profile& profile);

}  // namespace sidecar_kit::api
