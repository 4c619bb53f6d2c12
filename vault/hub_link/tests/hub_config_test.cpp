// The hub's client configuration as the vault reads it, what the link and
// the export make of one they cannot use, and the token as the interface
// shows it.

#include <gtest/gtest.h>

#include <string>

#include <filesystem>

#include "core/base/files.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/hub_link/hub_client.hpp"
#include "vault/hub_link/hub_config.hpp"
#include "vault/hub_link/metrics_export.hpp"

namespace lockmere::hub {
namespace {

// Follows the configuration from its text to its consequences: parsing with defaults, loading from
// the file, and what a missing or unusable file makes of HubClient::connect and
// telemetry::export_target. Parsing and failures are tables fed to parameterized tests, so a new
// case is a new row; its name becomes part of the test's name and must be unique and made of
// letters, digits or underscores. Tests that touch files create an IsolatedEnv first, because the
// configuration and certificate paths lie under its data home.
struct ConfigCase {
  const char* name;
  const char* text;
  const char* host;
  const char* token;
  const char* cert_pem;
  std::uint16_t api_port;
  std::uint16_t otlp_port;
};

class HubConfigParse : public ::testing::TestWithParam<ConfigCase> {};

// Every row must parse. A wrong type, or even an array at the top level, yields defaults and not
// an error.
TEST_P(HubConfigParse, TakesEachMemberOrItsDefault) {
  const auto& c = GetParam();
  auto config = HubConfig::parse(c.text);
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->host, c.host);
  EXPECT_EQ(config->token, c.token);
  EXPECT_EQ(config->cert_pem, c.cert_pem);
  EXPECT_EQ(config->api_port, c.api_port);
  EXPECT_EQ(config->otlp_port, c.otlp_port);
}

// A member of the wrong type counts as absent, so the text "4101" and the fraction 1.5 both give
// the default port. Out of range the two ends differ: -1 falls back to 4001, while a number that
// is too large keeps its low sixteen bits. A port of 0 is taken as it stands.
const ConfigCase config_cases[] = {
    {"AllMembers",
     R"({"schema_version":1,"app":"Pellmoor","host":"10.0.0.2","ports":{"api":4101,"otlp":4418},)"
     R"("cert_pem":"PEM","token":"t0k","note":"n"})",
     "10.0.0.2", "t0k", "PEM", 4101, 4418},
    {"NoPortsNoHost", R"({"token":"t"})", "localhost", "t", "", 4001, 4318},
    {"WrongTypesTakeDefaults", R"({"host":7,"token":null,"cert_pem":[],"ports":{"api":"4101","otlp":1.5}})",
     "localhost", "", "", 4001, 4318},
    {"PortsNotAnObject", R"({"ports":[4101]})", "localhost", "", "", 4001, 4318},
    {"NegativePortTakesDefault", R"({"ports":{"api":-1}})", "localhost", "", "", 4001, 4318},
    // 70000 = 65536 + 4464.
    {"PortCutToSixteenBits", R"({"ports":{"api":70000,"otlp":0}})", "localhost", "", "", 4464, 0},
    {"NotAnObject", "[]", "localhost", "", "", 4001, 4318},
};

INSTANTIATE_TEST_SUITE_P(Cases, HubConfigParse, ::testing::ValuesIn(config_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three loads of one path, with the file absent, malformed and then valid. Each load has to read
// the file afresh, or the later stages would repeat the first error.
TEST(HubConfigLoad, ReadsTheHubsFileAndNamesItWhenMissing) {
  core::testing::IsolatedEnv env;
  const auto path = env.data_home() / "pellmoor" / "tls" / "client_config.json";
  EXPECT_EQ(hub_config_path(), path);
  EXPECT_EQ(hub_cert_copy_path(), env.data_home() / "com.tindleworks.lockmere" / "tls" / "pellmoor.crt");

  auto missing = HubConfig::load();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Pellmoor config not found at " + path.string() + ": No such file or directory");

  ASSERT_TRUE(core::files::create_dirs(path.parent_path()));
  ASSERT_TRUE(core::files::write_secret_file(path, "{\"host\": \"127.0.0.1\",}"));
  auto broken = HubConfig::load();
  ASSERT_FALSE(broken);
  // The column is that of the closing brace, not of the comma: the host member and its value end
  // at column 20, the comma is at 21 and the brace at 22.
  EXPECT_EQ(broken.error().message(), "trailing comma at line 1 column 22");

  ASSERT_TRUE(core::files::write_secret_file(path, R"({"host":"127.0.0.1","token":"abc"})"));
  auto loaded = HubConfig::load();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->host, "127.0.0.1");
  EXPECT_EQ(loaded->token, "abc");
}

struct Unusable {
  const char* name;
  const char* text;  // the configuration file, none when null
  // The text after the "[lockmere/hub] " prefix. "$MISSING" in it becomes the load error with the
  // file's path, which is known only once the test's environment exists.
  std::string hub_line;
  std::string telemetry_line;
};

class UnusableConfiguration : public ::testing::TestWithParam<Unusable> {};

// Neither the link nor the export comes up, and each says why in one line.
TEST_P(UnusableConfiguration, GivesNoClientAndNoExport) {
  const auto& c = GetParam();
  core::testing::IsolatedEnv env;
  if (c.text != nullptr) {
    ASSERT_TRUE(core::files::create_dirs(hub_config_path().parent_path()));
    ASSERT_TRUE(core::files::write_secret_file(hub_config_path(), c.text));
  }
  core::net::Runtime runtime(1);
  auto context = std::make_shared<HubContext>();
  context->runtime = &runtime;
  core::testing::CapturedOutput output;
  // The link is tried before the export because the expected output has the hub's line first.
  const bool linked = HubClient::connect(context).has_value();
  const bool exported = telemetry::export_target().has_value();
  // The text is taken and the real output restored before any check, so that failure messages are
  // not swallowed by the capture.
  const std::string err = output.err();
  output.restore();
  EXPECT_FALSE(linked);
  EXPECT_FALSE(exported);
  const std::string missing =
      "Pellmoor config not found at " + hub_config_path().string() + ": No such file or directory";
  // Replaces the first "$MISSING" only, 8 being its length. A line without it comes back
  // unchanged.
  auto expand = [&](std::string line) {
    if (auto at = line.find("$MISSING"); at != std::string::npos) line.replace(at, 8, missing);
    return line;
  };
  // The whole output is compared, so an additional line fails the test as much as a missing one.
  EXPECT_EQ(err, "[lockmere/hub] " + expand(c.hub_line) + "\n[lockmere/telemetry] " +
                              expand(c.telemetry_line) + "\n");
  // A configuration that gives no client must not leave a certificate copy behind.
  EXPECT_FALSE(std::filesystem::exists(hub_cert_copy_path()));
}

// The two sides check differently. The link looks at the token first, so "EmptyToken" is reported
// as such although its certificate "x" is unusable too, and an absent certificate surfaces as a
// TLS failure. The export reports an empty token and an empty certificate with the same line.
const Unusable unusable[] = {
    {"NoFile", nullptr, "Pellmoor not configured: $MISSING", "Pellmoor not configured ($MISSING), OTLP disabled"},
    {"NotJson", "{", "Pellmoor not configured: EOF while parsing an object at line 1 column 1",
     "Pellmoor not configured (EOF while parsing an object at line 1 column 1), OTLP disabled"},
    {"EmptyToken", R"({"cert_pem":"x"})", "Pellmoor token is empty \xE2\x80\x94 skipping hub connection",
     "Pellmoor token/cert missing, OTLP disabled"},
    {"NoCertificate", R"({"token":"t"})", "Failed to build TLS client: read certificate: no certificate in PEM text",
     "Pellmoor token/cert missing, OTLP disabled"},
    {"NotACertificate", R"({"token":"t","cert_pem":"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"})",
     "Failed to build TLS client: read certificate: error:068000A8:asn1 encoding routines::wrong tag",
     "TLS build failed, disabling OTLP: read certificate: error:068000A8:asn1 encoding routines::wrong tag"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnusableConfiguration, ::testing::ValuesIn(unusable),
                         [](const auto& info) { return std::string(info.param.name); });

// Seven characters or fewer show nothing of the token, just eight bullets. From eight on, the
// first eight are followed by 24 bullets whatever the length, so tokens of 8 and of 32 characters
// give previews of equal length.
TEST(TokenPreview, ShowsEightCharactersOfALongEnoughToken) {
  // One bullet is three bytes in UTF-8, so the counts below are of characters: bullets(8) is 24
  // bytes long.
  const std::string b = "\xE2\x80\xA2";
  auto bullets = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += b;
    return s;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"", bullets(8)},
      {"abcde", bullets(8)},
      {"abcdefg", bullets(8)},
      {"abcdefgh", "abcdefgh" + bullets(24)},
      {"0123456789abcdef0123456789abcdef", "01234567" + bullets(24)},
  };
  for (const auto& [token, preview] : cases) EXPECT_EQ(token_preview(token), preview) << token;
}

}  // namespace
}  // namespace lockmere::hub
