// In a network namespace without a route the machine has no LAN address:
// the certificate names localhost and 127.0.0.1 only, and clients are told
// the loopback address.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::tls {
namespace {

TEST(TlsNoRouteTest, TwoNamesAndTheLoopbackHost) {
  core::testing::IsolatedEnv isolated;
  const Profile& profile = thinkrel_profile();
  std::string out;
  EXPECT_EQ(detect_lan_ip(), std::nullopt);
  ASSERT_TRUE(generate_credentials(profile, {.print_line = [&](std::string_view l) { out += std::string(l) + "\n"; }}));
  EXPECT_EQ(out, "[tls] credentials generated at " + tls_dir(profile).string() + "\n");
  const auto text = core::testing::run_command({"openssl", "x509", "-in", cert_path(profile).string(), "-noout", "-ext",
                                                "subjectAltName"});
  EXPECT_EQ(text.out, "X509v3 Subject Alternative Name: \n    DNS:localhost, IP Address:127.0.0.1\n");
  auto record = core::json::Json::parse(core::files::read_file(client_config_path(profile)).value());
  EXPECT_EQ(record["host"], "127.0.0.1");
}

}  // namespace
}  // namespace sidecar_kit::tls
