/*
 * Reads the server's settings from the environment in a fixed order, port, certificate, key and
 * token, and returns at the first that fails, so one error is reported at a time. The two PEM
 * texts must make a TLS context before the token is looked at.
 */
#include "core/companion/server_start.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

#include "core/base/files.hpp"
#include "core/tls/server_context.hpp"

namespace core::companion {
namespace {

// An unset variable and an empty one both come back as an empty string, so the callers treat them
// alike. The name is copied because getenv needs a terminating NUL, which a string_view does not
// promise.
std::string variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

Result<std::uint16_t> read_port() {
  std::string text = variable("PORT");
  if (text.empty()) return fail("PORT is not set");
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "80x" fails on the end pointer.
  // "65536" parses and fails the range, and a number too big for unsigned sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '+' || value == 0 || value > 65535)
    return fail("PORT is not a port number: \"" + text + "\"");
  return static_cast<std::uint16_t>(value);
}

Result<std::string> read_pem(std::string_view name) {
  std::string path = variable(name);
  if (path.empty()) return fail(std::string(name) + " is not set");
  auto text = core::files::read_file(path);
  if (!text) return fail(std::string(name) + ": cannot read " + path + ": " + text.error().root_message());
  return std::move(*text);
}

}  // namespace

Result<ServerStart> read_server_start(std::string_view token_variable) {
  ServerStart start;
  auto port = read_port();
  if (!port) return std::unexpected(port.error());
  start.port = *port;
  auto cert = read_pem("TLS_CERT_FILE");
  if (!cert) return std::unexpected(cert.error());
  auto key = read_pem("TLS_KEY_FILE");
  if (!key) return std::unexpected(key.error());
  auto tls = core::tls::server_context(*cert, *key);
  // The context is built from the pair, so the error names both variables.
  if (!tls) return fail("TLS_CERT_FILE and TLS_KEY_FILE: " + tls.error().chain());
  start.tls = std::move(*tls);
  start.token = variable(token_variable);
  if (start.token.empty()) return fail(std::string(token_variable) + " is empty");
  return start;
}

}  // namespace core::companion
