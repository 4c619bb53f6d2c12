// Which audit_client_config.json files turn audit on, and the endpoint
// they give: missing or mistyped keys and certificates that cannot be read
// leave audit off, each with its reason.

#include "canvas/terminal_audit/audit_client.hpp"

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"

namespace tessaly::terminal_audit {
namespace {

using core::json::Json;

const std::string& cert_pem() {
  static const std::string pem = [] {
    auto made = core::tls::generate_self_signed({"127.0.0.1"});
    return made ? made->cert_pem : std::string();
  }();
  return pem;
}

std::string crlf(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  return text;
}

// The file as the hub writes it, with `change` applied.
std::string config_with(const std::function<void(Json&)>& change) {
  Json doc = {{"schema_version", 1},        {"app", "Pellmoor-Audit"}, {"host", "127.0.0.1"},
              {"ports", {{"audit", 4002}}}, {"cert_pem", cert_pem()},  {"token", "0123456789abcdef0123456789abcdef"},
              {"note", "Audit channel"}};
  change(doc);
  return core::json::pretty(doc);
}

struct ConfigCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no file at all
  std::string url;                  // empty: audit stays off, for `error`
  std::string error = {};           // "<data>" stands for the data directory
};

class AuditConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(AuditConfigFile, TurnsAuditOnOnlyWhenUsable) {
  ASSERT_FALSE(cert_pem().empty());
  core::testing::IsolatedEnv env;
  const auto& c = GetParam();
  if (c.file) {
    const auto dir = env.data_home() / "pellmoor" / "tls";
    ASSERT_TRUE(core::files::create_dirs(dir));
    ASSERT_TRUE(core::files::write_secret_file(dir / "audit_client_config.json", *c.file));
  }
  const auto client = AuditClient::from_config_file();
  if (c.url.empty()) {
    ASSERT_FALSE(client) << client->url();
    auto error = c.error;
    if (const auto at = error.find("<data>"); at != std::string::npos) error.replace(at, 6, env.data_home().string());
    EXPECT_EQ(client.error().message(), error) << client.error().chain();
  } else {
    ASSERT_TRUE(client) << client.error().chain();
    EXPECT_EQ(client->url(), c.url);
  }
}

const std::string kDefaultUrl = "https://127.0.0.1:4002/audit/events";

INSTANTIATE_TEST_SUITE_P(
    Table, AuditConfigFile,
    ::testing::Values(
        ConfigCase{"AsTheHubWritesIt", config_with([](Json&) {}), kDefaultUrl},
        ConfigCase{"PortAndHostFromTheFile", config_with([](Json& d) {
                     d["host"] = "localhost";
                     d["ports"]["audit"] = 4102;
                   }),
                   "https://localhost:4102/audit/events"},
        ConfigCase{"NoPortsGivesTheDefault", config_with([](Json& d) { d.erase("ports"); }), kDefaultUrl},
        ConfigCase{"NegativePortGivesTheDefault", config_with([](Json& d) { d["ports"]["audit"] = -1; }), kDefaultUrl},
        ConfigCase{"PortAsTextGivesTheDefault", config_with([](Json& d) { d["ports"]["audit"] = "4102"; }),
                   kDefaultUrl},
        ConfigCase{"FractionalPortGivesTheDefault", config_with([](Json& d) { d["ports"]["audit"] = 4102.5; }),
                   kDefaultUrl},
        ConfigCase{"CertWithCrLfLines", config_with([](Json& d) { d["cert_pem"] = crlf(cert_pem()); }), kDefaultUrl},
        ConfigCase{"NoFile", std::nullopt, "", "read <data>/pellmoor/tls/audit_client_config.json"},
        ConfigCase{"NotJson", std::string("{\"host\": "), "", "audit client config is not a JSON object"},
        ConfigCase{"NotAnObject", std::string("[1, 2]"), "", "audit client config is not a JSON object"},
        ConfigCase{"NoHost", config_with([](Json& d) { d.erase("host"); }), "",
                   "audit client config: host is not text"},
        ConfigCase{"HostNotText", config_with([](Json& d) { d["host"] = 127; }), "",
                   "audit client config: host is not text"},
        ConfigCase{"NoCert", config_with([](Json& d) { d.erase("cert_pem"); }), "",
                   "audit client config: cert_pem is not text"},
        ConfigCase{"NoToken", config_with([](Json& d) { d.erase("token"); }), "",
                   "audit client config: token is not text"},
        ConfigCase{"TokenNotText", config_with([](Json& d) { d["token"] = nullptr; }), "",
                   "audit client config: token is not text"},
        ConfigCase{"CertNotBase64", config_with([](Json& d) {
                     d["cert_pem"] = "-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n";
                   }),
                   "", "decode hub cert PEM"},
        ConfigCase{"CertNotACertificate", config_with([](Json& d) {
                     d["cert_pem"] = "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n";
                   }),
                   "", "parse hub cert DER"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::terminal_audit
