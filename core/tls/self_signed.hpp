#pragma once
// Self-signed server identities for the suite's local HTTPS endpoints. Clients
// pin the certificate itself, so it only has to name the addresses it serves.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace core::tls {

struct SelfSigned {
  std::string cert_pem;  // one "CERTIFICATE" block
  std::string key_pem;   // the private key, PKCS #8 ("PRIVATE KEY")
};

// What the certificate says. Times are ASN.1 texts ("YYYYMMDDHHMMSSZ"),
// written as UTCTime up to 2049 and GeneralizedTime after, as X.509 requires.
struct CertificateRequest {
  std::vector<std::string> subject_alt_names;
  std::string common_name = "belmorix self-signed";  // the subject's one attribute, a UTF8String
  std::string not_before = "19750101000000Z";
  std::string not_after = "40960101000000Z";
};

// A new ECDSA P-256 key and a certificate signed with it (ecdsa-with-SHA256)
// carrying the subject alternative names as its only extension. Each name
// that reads as an IPv4 or IPv6 address becomes an IP-address name, every
// other a DNS name, in the order given.
Result<SelfSigned> generate_self_signed(const CertificateRequest& request);

// The same with the default name, valid from 1975-01-01 to 4096-01-01 UTC.
Result<SelfSigned> generate_self_signed(const std::vector<std::string>& subject_alt_names);

// Whether `key_pem` is the private key of the certificate in `cert_pem`;
// false when either does not parse.
bool key_matches_certificate(std::string_view cert_pem, std::string_view key_pem);

}  // namespace core::tls
