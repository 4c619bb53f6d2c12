#pragma once
// Which certificates an outgoing TLS connection accepts. Verification is on
// in every mode but `any_certificate`, which only the HTTP client takes, and
// only for requests that carry nothing worth protecting.

#include <string>
#include <utility>

namespace core::net {

struct Trust {
  enum class Mode {
    // The system's root certificates, with host-name validation.
    system_roots,
    // The given certificates in addition to the system's roots, with
    // host-name validation.
    extra_roots,
    // Exactly one certificate: the peer must present that very certificate.
    // No host-name validation (peers are reached as "localhost", "127.0.0.1"
    // or a LAN address) and the system's roots are not trusted.
    pinned,
    // The given certificates as the only roots (the system's are not
    // trusted), with host-name validation: for a self-signed peer whose
    // certificate must also name the host it is reached by.
    sole_roots,
    // Whatever certificate the peer presents, unchecked: for probes that
    // only learn whether something answers. The HTTP client refuses a
    // request with an Authorization header, a body or credentials in its
    // URL in this mode, and every other client refuses the mode itself.
    any_certificate,
  };

  Mode mode = Mode::system_roots;
  std::string cert_pem;  // the certificates for extra_roots and pinned

  static Trust system_roots() { return {}; }
  static Trust extra_roots(std::string pem) { return {Mode::extra_roots, std::move(pem)}; }
  static Trust pinned(std::string pem) { return {Mode::pinned, std::move(pem)}; }
  static Trust sole_roots(std::string pem) { return {Mode::sole_roots, std::move(pem)}; }
  static Trust any_certificate() { return {Mode::any_certificate, {}}; }
};

}  // namespace core::net
