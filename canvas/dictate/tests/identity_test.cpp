// The endpoint's identity files and client_config.json, and what each
// failing step of the start says.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "canvas/dictate/server.hpp"
#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/tls/self_signed.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::dictate {
namespace {

using core::json::Json;

class Identity : public ::testing::Test {
 protected:
  // As the program runs: the canvas's lines shown, the listener's own left out.
  void SetUp() override { ASSERT_TRUE(core::log::init("tessaly")); }

  struct Started {
    bool serving;
    std::uint16_t port;
    std::string out;
    std::string err;
  };

  Started start_logged(std::uint16_t port = 0, core::tls::AddressLookup lan = {}) {
    core::testing::CapturedOutput output;
    auto listener =
        start(runtime_, data_dir_, events_, nullptr, {.address = "127.0.0.1", .port = port, .lan = std::move(lan)});
    output.restore();
    return {listener.has_value(), listener ? listener->port() : std::uint16_t{0}, output.out(), output.err()};
  }
  std::string file(const char* name) const { return core::files::read_file(tls_ / name).value_or("<none>"); }
  // The status curl gets for a dictation with this token, trusting the current certificate.
  std::string dictate_with(std::uint16_t port, const std::string& token) const {
    return core::testing::run_command({"curl", "-s", "--max-time", "20", "--cacert", (tls_ / "server.crt").string(),
                                       "-o", "/dev/null", "-w", "%{http_code}", "-H", "Authorization: Bearer " + token,
                                       "-H", "Content-Type: application/json", "--data-binary", R"({"text":"x"})",
                                       "https://localhost:" + std::to_string(port) + "/dictate"})
        .out;
  }

  core::testing::TempDir dir_;
  std::filesystem::path data_dir_ = dir_.path() / "com.tindleworks.tessaly";
  std::filesystem::path tls_ = data_dir_ / "tls";
  std::shared_ptr<core::shell::RecordingEmitter> events_ = std::make_shared<core::shell::RecordingEmitter>();
  core::net::Runtime runtime_{1};
};

TEST_F(Identity, PrivateFilesAndTheClientConfiguration) {
  // Even with a umask that lets everyone read, the files are the user's alone.
  const mode_t umask_before = ::umask(0);
  const Started first = start_logged(0, [] { return std::string("192.0.2.7"); });
  ::umask(umask_before);
  ASSERT_TRUE(first.serving) << first.err;
  for (const char* name : {"server.crt", "server.key", "token", "client_config.json"})
    EXPECT_EQ(core::testing::file_mode(tls_ / name), 0600u) << name;
  EXPECT_EQ(core::testing::file_mode(tls_), 0700u);
  EXPECT_EQ(core::testing::file_mode(data_dir_), 0700u);

  const std::string token = file("token");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  const std::string config = file("client_config.json");
  EXPECT_EQ(config, "{\n"
                    "  \"host\": \"192.0.2.7\",\n"
                    "  \"port_events\": 4000,\n"
                    "  \"port_otlp\": 4318,\n"
                    "  \"cert_pem\": " + Json(file("server.crt")).dump() + ",\n"
                    "  \"token\": \"" + token + "\",\n"
                    "  \"note\": \"Use certificate pinning. Disable hostname validation for self-signed cert.\"\n"
                    "}");
  // localhost and the LAN address; not 127.0.0.1.
  auto names = core::testing::run_command({"openssl", "x509", "-noout", "-ext", "subjectAltName"}, file("server.crt"));
  EXPECT_EQ(names.out, "X509v3 Subject Alternative Name: \n    DNS:localhost, IP Address:192.0.2.7\n");
  EXPECT_EQ(first.out, "[graphwick] Generated TLS cert + bearer token in " + tls_.string() + "\n" +
                           "[graphwick] Client config \xE2\x86\x92 " + (tls_ / "client_config.json").string() + "\n" +
                           "[tessaly] Dictate server on https://127.0.0.1:0\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(dictate_with(first.port, token), "200");
}

TEST_F(Identity, KeptAcrossStartsAndMadeAnewWhenAFileIsMissing) {
  const Started first = start_logged();
  ASSERT_TRUE(first.serving);
  const std::string cert = file("server.crt"), key = file("server.key"), token = file("token");
  // The address follows the machine at every start; the identity stays.
  const Started second = start_logged(0, [] { return std::string("192.0.2.8"); });
  ASSERT_TRUE(second.serving);
  EXPECT_EQ(file("server.crt"), cert);
  EXPECT_EQ(file("server.key"), key);
  EXPECT_EQ(file("token"), token);
  EXPECT_EQ(Json::parse(file("client_config.json"))["host"], "192.0.2.8");
  EXPECT_EQ(second.out.find("Generated"), std::string::npos) << second.out;

  // Without the token file: a new token, and a new certificate and key with it.
  std::filesystem::remove(tls_ / "token");
  const Started third = start_logged();
  ASSERT_TRUE(third.serving);
  EXPECT_NE(file("token"), token);
  EXPECT_NE(file("server.crt"), cert);
  EXPECT_NE(file("server.key"), key);
  const Json config = Json::parse(file("client_config.json"));
  EXPECT_EQ(config["token"], file("token"));
  EXPECT_EQ(config["cert_pem"], file("server.crt"));
  EXPECT_EQ(config["host"], "127.0.0.1");
  EXPECT_EQ(dictate_with(third.port, token), "401");
  EXPECT_EQ(dictate_with(third.port, file("token")), "200");
}

TEST_F(Identity, EachFailingStepSaysWhyAndServesNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string err;
    bool client_config;  // written before the failing step
  };
  const Case cases[] = {
      {"a file where the data directory should be",
       [&] { ASSERT_TRUE(core::files::write_atomic(data_dir_, "x", 0600)); },
       "[tessaly] TLS init failed: failed to create tls directory\n", false},
      {"a certificate that is no PEM",
       [&] {
         ASSERT_TRUE(core::files::create_private_dir(data_dir_));
         ASSERT_TRUE(core::files::create_private_dir(tls_));
         auto made = core::tls::generate_self_signed({"localhost"});
         ASSERT_TRUE(made);
         ASSERT_TRUE(core::files::write_secret_file(tls_ / "server.crt",
                                                   "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"));
         ASSERT_TRUE(core::files::write_secret_file(tls_ / "server.key", made->key_pem));
         ASSERT_TRUE(core::files::write_secret_file(tls_ / "token", "0123456789abcdef0123456789abcdef"));
       },
       "[tessaly] TLS server config failed: parse cert PEM\n", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(data_dir_);
    c.arrange();
    const Started s = start_logged();
    EXPECT_FALSE(s.serving) << c.what;
    EXPECT_EQ(s.err, c.err) << c.what;
    EXPECT_EQ(std::filesystem::exists(tls_ / "client_config.json"), c.client_config) << c.what;
  }
}

TEST_F(Identity, APortInUseIsSaidAfterTheServingLine) {
  const Started first = start_logged();
  ASSERT_TRUE(first.serving);
  const Started second = start_logged(first.port);
  EXPECT_FALSE(second.serving);
  EXPECT_EQ(second.out, "[graphwick] Client config \xE2\x86\x92 " + (tls_ / "client_config.json").string() +
                            "\n[tessaly] Dictate server on https://127.0.0.1:" + std::to_string(first.port) + "\n");
  EXPECT_EQ(second.err, "[tessaly] dictate server error: Address already in use\n");
  // The first one serves on.
  EXPECT_EQ(dictate_with(first.port, file("token")), "200");
}

}  // namespace
}  // namespace tessaly::dictate
