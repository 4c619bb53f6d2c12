#pragma once
// Self-signed server identities for the suite's local HTTPS endpoints. Clients
// pin the certificate itself, so it only has to name the addresses it serves.

#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace core::tls {

struct SelfSigned {
  std::string cert_pem;  // one "CERTIFICATE" block
  std::string key_pem;   // the private key, PKCS #8 ("PRIVATE KEY")
};

// A new ECDSA P-256 key and a certificate signed with it (ecdsa-with-SHA256),
// valid from 1975-01-01 to 4096-01-01 UTC. Each subject alternative name that
// reads as an IPv4 or IPv6 address becomes an IP-address name, every other a
// DNS name, in the order given.
Result<SelfSigned> generate_self_signed(const std::vector<std::string>& subject_alt_names);

}  // namespace core::tls
