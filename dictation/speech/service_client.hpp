#pragma once
// What the speech services and the model host have in common: a base URL
// that the environment may point elsewhere (a mirror, a test peer), the
// certificates trusted for them, and how a refused status reads.

#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/net/client.hpp"

namespace murmelle::speech {

// The value of `variable` without a trailing "/" when it is set and not
// empty, else `fallback`.
std::string base_url(const char* variable, std::string_view fallback);

// A fresh client trusting the system's roots, plus the PEM certificates in
// the file MURMELLE_CA_FILE names when that is set; an unreadable or
// unusable file is the error.
core::Result<core::net::HttpClient> service_client();

// "401 Unauthorized": the number and its standard reason phrase, whatever
// phrase the peer sent; just the number for a code without one.
std::string status_with_reason(int status);

}  // namespace murmelle::speech
