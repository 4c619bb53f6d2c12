#pragma once
// The hub's certificate as its client configuration carries it: PEM text
// whose armour lines are dropped and whose body must be exact Base64 of one
// DER certificate. The HTTP client and the stream relay read it alike.

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace tessaly::hub {

// The certificate re-armoured as PEM. Errors: "decode hub cert PEM" (cause
// "base64 decode cert"), "parse hub cert DER".
core::Result<std::string> read_hub_cert(std::string_view cert_pem);

}  // namespace tessaly::hub
