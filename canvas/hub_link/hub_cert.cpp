#include "canvas/hub_link/hub_cert.hpp"

#include "core/base/base64.hpp"
#include "core/tls/certificate_der.hpp"

namespace tessaly::hub {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Armour lines out, every other line kept as it is, joined without breaks.
std::string pem_body(std::string_view pem) {
  std::string body;
  while (!pem.empty()) {
    const auto end = pem.find('\n');
    std::string_view line = pem.substr(0, end);
    pem = end == std::string_view::npos ? std::string_view() : pem.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("-----")) body += line;
  }
  return trim(body);
}

}  // namespace

core::Result<std::string> read_hub_cert(std::string_view cert_pem) {
  auto der = core::base64::decode(pem_body(cert_pem));
  if (!der) return std::unexpected(core::Error("decode hub cert PEM", core::Error("base64 decode cert")));
  auto pem = core::tls::certificate_pem_from_der(*der);
  if (!pem) return core::fail("parse hub cert DER");
  return std::move(*pem);
}

}  // namespace tessaly::hub
