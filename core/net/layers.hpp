#pragma once
// Standard layers: permissive CORS and the token guard.

#include <functional>
#include <string>
#include <string_view>

#include "core/net/http.hpp"
#include "core/net/router.hpp"

namespace core::net {

// Answers every OPTIONS request itself (200, empty body) and lets browsers of
// any origin read every other response.
Layer cors_permissive();

// True when the first `Authorization` header is exactly "Bearer " + token.
// A value holding a byte other than tab or 0x20..0x7E never matches. The
// comparison takes the same time wherever the bytes differ.
bool bearer_matches(const HeaderMap& headers, std::string_view token);

// Lets a request through only with the token; any other gets 401 with an
// empty body. `on_reject`, when set, sees each rejected request first.
Layer bearer_guard(std::string token, std::function<void(const Request&)> on_reject = {});

}  // namespace core::net
