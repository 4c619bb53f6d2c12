/*
 * Reads the environment on each call to choose a service's address and its trusted certificates,
 * and words HTTP statuses for error messages.
 */
#include "dictation/speech/service_client.hpp"

#include <cstdlib>

#include "core/base/files.hpp"

namespace murmelle::speech {

std::string base_url(const char* variable, std::string_view fallback) {
  const char* set = std::getenv(variable);
  std::string url = set != nullptr && *set != '\0' ? std::string(set) : std::string(fallback);
  while (url.ends_with('/')) url.pop_back();
  return url;
}

core::Result<core::net::HttpClient> service_client() {
  const char* ca_file = std::getenv("MURMELLE_CA_FILE");
  if (ca_file == nullptr || *ca_file == '\0') return core::net::HttpClient::create();
  auto pem = core::files::read_file(ca_file);
  if (!pem) return std::unexpected(pem.error().context("read MURMELLE_CA_FILE " + std::string(ca_file)));
  return core::net::HttpClient::create(core::net::Trust::extra_roots(std::move(*pem)));
}

std::string status_with_reason(int status) {
  std::string line = std::to_string(status);
  if (auto reason = core::net::standard_reason(status); !reason.empty()) line.append(" ").append(reason);
  return line;
}

}  // namespace murmelle::speech
