/*
 * Parses DER into a certificate object and writes that object out as PEM through a memory BIO.
 */
#include "core/tls/certificate_der.hpp"

#include <openssl/pem.h>

#include "core/tls/openssl_util.hpp"

namespace core::tls {

Result<std::string> certificate_pem_from_der(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_X509 moves the cursor past what it parsed while `bytes` stays at the start: a 900-byte
  // certificate in 903 bytes stops at 900 and is refused below.
  const unsigned char* cursor = bytes;
  detail::X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!cert) return std::unexpected(detail::openssl_error("not a DER certificate"));
  // Bytes after the certificate mean the text was something else.
  if (cursor != bytes + der.size()) return fail("trailing bytes after the DER certificate");
  detail::BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1)
    return std::unexpected(detail::openssl_error("write certificate PEM"));
  return detail::bio_text(out.get());
}

}  // namespace core::tls
