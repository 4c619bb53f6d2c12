#include "core/tls/self_signed.hpp"

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/openssl.hpp"

namespace core::tls {
namespace {

using core::testing::line_after;
using core::testing::openssl;

TEST(SelfSigned, CertificateAsTheOpensslToolReadsIt) {
  auto id = generate_self_signed({"localhost", "127.0.0.1", "::1", "studio.local", "10.0.0.7", "999.1.1.1"});
  ASSERT_TRUE(id) << id.error().chain();

  auto text = openssl({"x509", "-noout", "-text"}, id->cert_pem);
  ASSERT_EQ(text.exit_code, 0) << text.out;
  for (const char* expected : {"Version: 3 (0x2)", "Public Key Algorithm: id-ecPublicKey", "ASN1 OID: prime256v1",
                               "Signature Algorithm: ecdsa-with-SHA256", "Not Before: Jan  1 00:00:00 1975 GMT",
                               "Not After : Jan  1 00:00:00 4096 GMT"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
  // In order; addresses become IP names (v4 and v6), everything else DNS names.
  EXPECT_EQ(line_after(text.out, "X509v3 Subject Alternative Name:"),
            "DNS:localhost, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1, DNS:studio.local, "
            "IP Address:10.0.0.7, DNS:999.1.1.1");

  // Signed with its own key: it verifies against itself as the only trust anchor.
  core::testing::TempDir dir;
  auto cert_file = (dir.path() / "cert.pem").string();
  ASSERT_TRUE(files::write_atomic(cert_file, id->cert_pem, 0600));
  auto verify = openssl({"verify", "-CAfile", cert_file, cert_file});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
}

TEST(SelfSigned, KeyIsPkcs8AndBelongsToTheCertificate) {
  auto id = generate_self_signed({"localhost"});
  ASSERT_TRUE(id) << id.error().chain();
  EXPECT_TRUE(id->key_pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << id->key_pem;

  auto key_public = openssl({"pkey", "-pubout"}, id->key_pem);
  auto cert_public = openssl({"x509", "-noout", "-pubkey"}, id->cert_pem);
  ASSERT_EQ(key_public.exit_code, 0) << key_public.out;
  ASSERT_EQ(cert_public.exit_code, 0) << cert_public.out;
  EXPECT_TRUE(key_public.out.starts_with("-----BEGIN PUBLIC KEY-----")) << key_public.out;
  EXPECT_EQ(key_public.out, cert_public.out);
}

TEST(SelfSigned, EveryCallMakesANewKeyAndSerial) {
  auto a = generate_self_signed({"localhost"});
  auto b = generate_self_signed({"localhost"});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->key_pem, b->key_pem);
  auto serial_a = openssl({"x509", "-noout", "-serial"}, a->cert_pem);
  auto serial_b = openssl({"x509", "-noout", "-serial"}, b->cert_pem);
  ASSERT_EQ(serial_a.exit_code, 0) << serial_a.out;
  EXPECT_NE(serial_a.out, serial_b.out);
}

}  // namespace
}  // namespace core::tls
