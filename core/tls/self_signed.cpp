/*
 * Builds a self-signed P-256 certificate and returns it with its key as PEM, and checks whether a
 * given certificate and key belong together. Generation makes the key, fills in an empty
 * certificate step by step, signs it and encodes both parts; the first failure ends it, carrying
 * OpenSSL's own error as the cause. The signature covers the fields, so whatever changes the
 * certificate must come before signing.
 */
#include "core/tls/self_signed.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <functional>

#include "core/tls/openssl_util.hpp"

namespace core::tls {
namespace {

using namespace detail;

Status set_serial(X509* cert) {
  // A random positive serial of up to 127 bits, as RFC 5280 allows (at most 20 octets).
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_new());
  // 127 bits fit in 16 octets with the sign bit clear. The number is written into the
  // certificate's own serial field, so there is nothing more to free.
  if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) == nullptr)
    return std::unexpected(openssl_error("certificate serial"));
  return {};
}

Status set_validity(X509* cert, const CertificateRequest& request) {
  // Takes YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ and fails on other text. Years up to 2049 are stored in
  // the short form: 20300101000000Z becomes 300101000000Z.
  if (ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), request.not_before.c_str()) != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), request.not_after.c_str()) != 1)
    return std::unexpected(openssl_error("certificate validity"));
  return {};
}

Status set_subject(X509* cert, const CertificateRequest& request) {
  // This is the certificate's own name, edited in place. The issuer is a copy of it, so it can be
  // set only once CN is in.
  X509_NAME* name = X509_get_subject_name(cert);
  // MBSTRING_UTF8 alone lets OpenSSL pick the narrowest string type; V_ASN1_UTF8STRING keeps UTF8String.
  if (X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_UTF8STRING,
                                 reinterpret_cast<const unsigned char*>(request.common_name.data()),
                                 static_cast<int>(request.common_name.size()), -1, 0) != 1 ||
      X509_set_issuer_name(cert, name) != 1)
    return std::unexpected(openssl_error("certificate subject"));
  return {};
}

// One subject alternative name: an IP-address name when the text is an address.
GENERAL_NAME* general_name(const std::string& entry) {
  GENERAL_NAME* name = GENERAL_NAME_new();
  if (name == nullptr) return nullptr;
  if (ASN1_OCTET_STRING* ip = a2i_IPADDRESS(entry.c_str())) {
    GENERAL_NAME_set0_value(name, GEN_IPADD, ip);
    return name;
  }
  // a2i_IPADDRESS leaves an error behind for a text that is not an address.
  ERR_clear_error();
  ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
  if (dns == nullptr || ASN1_STRING_set(dns, entry.data(), static_cast<int>(entry.size())) != 1) {
    // Both frees accept null, and `dns` is not yet owned by `name` here.
    ASN1_IA5STRING_free(dns);
    GENERAL_NAME_free(name);
    return nullptr;
  }
  GENERAL_NAME_set0_value(name, GEN_DNS, dns);
  return name;
}

Status set_alt_names(X509* cert, const std::vector<std::string>& entries) {
  GeneralNamesPtr names(GENERAL_NAMES_new());
  if (!names) return std::unexpected(openssl_error("subject alternative names"));
  for (const auto& entry : entries) {
    GENERAL_NAME* name = general_name(entry);
    // The stack owns the name only after a successful push; until then it is freed here, and a
    // null name does no harm.
    if (name == nullptr || sk_GENERAL_NAME_push(names.get(), name) == 0) {
      GENERAL_NAME_free(name);
      return std::unexpected(openssl_error("subject alternative name " + entry));
    }
  }
  // The names are encoded into the extension, so the list remains ours to free. The 0 marks the
  // extension as not critical.
  if (X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1)
    return std::unexpected(openssl_error("subject alternative names"));
  return {};
}

// `write` gets the BIO and returns 1 on success, as the PEM_write_bio functions do.
Result<std::string> pem_of(const auto& write) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) return std::unexpected(openssl_error("write PEM"));
  return bio_text(bio.get());
}

Result<SelfSigned> generate(const CertificateRequest& request) {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return std::unexpected(openssl_error("generate P-256 key"));

  X509Ptr cert(X509_new());
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1)
    return std::unexpected(openssl_error("new certificate"));
  const std::function<Status()> steps[] = {
      [&] { return set_serial(cert.get()); },
      [&] { return set_validity(cert.get(), request); },
      [&] { return set_subject(cert.get(), request); },
      [&] { return set_alt_names(cert.get(), request.subject_alt_names); },
  };
  for (const auto& step : steps)
    if (auto done = step(); !done) return std::unexpected(done.error());
  // X509_sign returns the signature's length, so failure is 0 rather than anything but 1.
  if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
    return std::unexpected(openssl_error("sign certificate"));

  auto cert_pem = pem_of([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
  if (!cert_pem) return std::unexpected(cert_pem.error());
  auto key_pem = pem_of([&](BIO* b) {
    // With no cipher and no passphrase the key is written unencrypted, so whoever stores the text
    // must keep it private.
    return PEM_write_bio_PKCS8PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  if (!key_pem) return std::unexpected(key_pem.error());
  return SelfSigned{std::move(*cert_pem), std::move(*key_pem)};
}

}  // namespace

Result<SelfSigned> generate_self_signed(const CertificateRequest& request) {
  return with_context(generate(request), "generate self-signed certificate");
}

Result<SelfSigned> generate_self_signed(const std::vector<std::string>& subject_alt_names) {
  // The fields not named here keep the defaults of CertificateRequest.
  return generate_self_signed(CertificateRequest{.subject_alt_names = subject_alt_names});
}

bool key_matches_certificate(std::string_view cert_pem, std::string_view key_pem) {
  BioPtr cert_bio = read_bio(cert_pem);
  BioPtr key_bio = read_bio(key_pem);
  // Text that does not parse leaves a null handle and so counts as no match. Of several
  // certificates in the text, the first is compared.
  X509Ptr cert(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  PkeyPtr key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  const bool matches = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
  // A failed parse or a mismatch queues errors, which a later openssl_error could otherwise report
  // as its own cause.
  ERR_clear_error();
  return matches;
}

}  // namespace core::tls
