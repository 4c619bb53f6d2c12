#pragma once
// One X.509 certificate given in DER form, as the PEM text that the TLS
// clients take.

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::tls {

// Fails unless `der` is exactly one DER-encoded certificate.
Result<std::string> certificate_pem_from_der(std::string_view der);

}  // namespace core::tls
