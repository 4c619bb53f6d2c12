#include "hub/server/tls.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <latch>
#include <regex>
#include <thread>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/openssl.hpp"

namespace pellmoor::server {
namespace {

using core::testing::file_mode;
using core::testing::line_after;
using core::testing::openssl;

HostLookups lookups(std::optional<std::string> mdns, std::optional<std::string> ip) {
  return {[mdns] { return mdns; }, [ip] { return ip; }};
}
const HostLookups kNoNames = lookups(std::nullopt, std::nullopt);

std::string read(const fs::path& path) { return core::files::read_file(path).value_or("<unreadable>"); }

std::string alt_names(const std::string& cert_pem) {
  auto text = openssl({"x509", "-noout", "-text"}, cert_pem);
  EXPECT_EQ(text.exit_code, 0) << text.out;
  return line_after(text.out, "X509v3 Subject Alternative Name:");
}

class TlsIdentity : public ::testing::Test {
 protected:
  void SetUp() override { ::umask(022); }
  core::testing::TempDir tmp;
  fs::path data = tmp.path() / "app" / "data";  // missing parents are created
  fs::path tls = data / "tls";
};

TEST_F(TlsIdentity, FirstLaunchCreatesPrivateFilesLaterLaunchesReadThem) {
  ::testing::internal::CaptureStdout();
  auto first = TlsConfig::load_or_create(data, kNoNames);
  std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_EQ(log, "[pellmoor] Generated TLS cert + bearer token in " + tls.string() +
                     "\n[pellmoor] Generated audit bearer token\n");

  EXPECT_EQ(file_mode(tls), 0700u);
  const std::pair<const char*, const std::string*> files[] = {
      {"server.crt", &first->cert_pem}, {"server.key", &first->key_pem},
      {"token", &first->token}, {"audit_token", &first->audit_token}};
  for (const auto& [name, content] : files) {
    EXPECT_EQ(file_mode(tls / name), 0600u) << name;
    EXPECT_EQ(read(tls / name), *content) << name;  // tokens without a line break
  }
  const std::regex token_form("[0-9a-f]{32}");
  EXPECT_TRUE(std::regex_match(first->token, token_form)) << first->token;
  EXPECT_TRUE(std::regex_match(first->audit_token, token_form)) << first->audit_token;
  EXPECT_NE(first->token, first->audit_token);
  EXPECT_TRUE(first->server_tls_config()) << "key and certificate belong together";

  ::testing::internal::CaptureStdout();
  auto again = TlsConfig::load_or_create(data, lookups("other.local", "10.9.9.9"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(again->cert_pem, first->cert_pem);
  EXPECT_EQ(again->key_pem, first->key_pem);
  EXPECT_EQ(again->token, first->token);
  EXPECT_EQ(again->audit_token, first->audit_token);
}

TEST_F(TlsIdentity, CertificateNamesFollowTheLookups) {
  struct Case {
    const char* name;
    std::optional<std::string> mdns, ip;
    std::string expected;
  } cases[] = {
      {"both lookups answer", "studio.local", "192.168.1.20",
       "DNS:localhost, IP Address:127.0.0.1, DNS:studio.local, IP Address:192.168.1.20"},
      {"neither answers", std::nullopt, std::nullopt, "DNS:localhost, IP Address:127.0.0.1"},
      {"no network", "studio.local", std::nullopt, "DNS:localhost, IP Address:127.0.0.1, DNS:studio.local"},
      {"no host name", std::nullopt, "10.0.0.5", "DNS:localhost, IP Address:127.0.0.1, IP Address:10.0.0.5"},
      {"LAN lookup gives loopback", std::nullopt, "127.0.0.1", "DNS:localhost, IP Address:127.0.0.1"},
  };
  for (const auto& c : cases) {
    core::testing::TempDir dir;
    auto config = TlsConfig::load_or_create(dir.path(), lookups(c.mdns, c.ip));
    ASSERT_TRUE(config) << c.name << ": " << config.error().chain();
    EXPECT_EQ(alt_names(config->cert_pem), c.expected) << c.name;
  }
}

TEST_F(TlsIdentity, MissingFilesRegenerateTheirGroupOnly) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& tls, const TlsConfig& before)> change;
    bool new_identity;  // certificate, key and API token
    bool new_audit_token;
  } cases[] = {
      {"token deleted", [](auto& d, auto&) { fs::remove(d / "token"); }, true, false},
      {"server.key deleted", [](auto& d, auto&) { fs::remove(d / "server.key"); }, true, false},
      {"server.crt deleted", [](auto& d, auto&) { fs::remove(d / "server.crt"); }, true, false},
      {"audit_token deleted", [](auto& d, auto&) { fs::remove(d / "audit_token"); }, false, true},
      {"tokens with surrounding white space",
       [](auto& d, auto& before) {
         ASSERT_TRUE(core::files::write_secret_file(d / "token", before.token + "\n"));
         ASSERT_TRUE(core::files::write_secret_file(d / "audit_token", " \t" + before.audit_token + "\r\n"));
       },
       false, false},
  };
  for (const auto& c : cases) {
    core::testing::TempDir dir;
    const fs::path d = dir.path() / "tls";
    auto before = TlsConfig::load_or_create(dir.path(), kNoNames);
    ASSERT_TRUE(before) << before.error().chain();
    c.change(d, *before);
    auto after = TlsConfig::load_or_create(dir.path(), kNoNames);
    ASSERT_TRUE(after) << c.name << ": " << after.error().chain();

    EXPECT_EQ(after->cert_pem != before->cert_pem, c.new_identity) << c.name;
    EXPECT_EQ(after->key_pem != before->key_pem, c.new_identity) << c.name;
    EXPECT_EQ(after->token != before->token, c.new_identity) << c.name;
    EXPECT_EQ(after->audit_token != before->audit_token, c.new_audit_token) << c.name;
    EXPECT_EQ(read(d / "server.crt"), after->cert_pem) << c.name;
    EXPECT_EQ(read(d / "server.key"), after->key_pem) << c.name;
    EXPECT_TRUE(after->server_tls_config()) << c.name << ": key and certificate belong together";
  }
}

TEST_F(TlsIdentity, LoadFailsWithoutAPlaceForTheTlsDirectory) {
  for (const fs::path& blocker : {data, tls}) {
    core::testing::TempDir dir;
    const fs::path in_dir = dir.path() / fs::relative(blocker, tmp.path());
    fs::create_directories(in_dir.parent_path());
    ASSERT_TRUE(core::files::write_secret_file(in_dir, "a file"));
    auto config = TlsConfig::load_or_create(dir.path() / fs::relative(data, tmp.path()), kNoNames);
    ASSERT_FALSE(config) << in_dir;
    EXPECT_EQ(config.error().message(), "failed to create tls directory") << in_dir;
  }
}

TEST_F(TlsIdentity, RotationReplacesCertificateAndKeyKeepsTokens) {
  auto before = TlsConfig::load_or_create(data, kNoNames);
  ASSERT_TRUE(before) << before.error().chain();
  const std::string token_file = read(tls / "token");
  const std::string audit_file = read(tls / "audit_token");

  ::testing::internal::CaptureStdout();
  auto rotated = TlsConfig::rotate_cert(data, lookups("studio.local", "10.0.0.5"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[pellmoor] Rotated TLS cert in " + tls.string() + "\n");
  ASSERT_TRUE(rotated) << rotated.error().chain();

  EXPECT_NE(rotated->cert_pem, before->cert_pem);
  EXPECT_NE(rotated->key_pem, before->key_pem);
  EXPECT_EQ(rotated->token, before->token);
  EXPECT_EQ(rotated->audit_token, before->audit_token);
  EXPECT_EQ(read(tls / "server.crt"), rotated->cert_pem);
  EXPECT_EQ(read(tls / "server.key"), rotated->key_pem);
  EXPECT_EQ(file_mode(tls / "server.crt"), 0600u);
  EXPECT_EQ(file_mode(tls / "server.key"), 0600u);
  EXPECT_EQ(read(tls / "token"), token_file);
  EXPECT_EQ(read(tls / "audit_token"), audit_file);
  // The names are looked up afresh.
  EXPECT_EQ(alt_names(rotated->cert_pem),
            "DNS:localhost, IP Address:127.0.0.1, DNS:studio.local, IP Address:10.0.0.5");

  EXPECT_TRUE(rotated->server_tls_config());
  TlsConfig mixed = *before;
  mixed.key_pem = rotated->key_pem;
  auto refused = mixed.server_tls_config();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "build server TLS config");
}

// Clients are told to reach the hub at the advertised host, so every
// certificate the hub makes names it, the first as well as a rotated one.
TEST_F(TlsIdentity, CertificatesNameTheAdvertisedHost) {
  const std::string looked_up = "DNS:localhost, IP Address:127.0.0.1, DNS:studio.local, IP Address:10.0.0.5";
  struct Case {
    const char* settings;
    std::string expected;
  } cases[] = {
      {R"({"advertised_host":"hub.lan"})", looked_up + ", DNS:hub.lan"},
      {R"({"advertised_host":"127.0.0.2"})", looked_up + ", IP Address:127.0.0.2"},
      {R"({"advertised_host":"10.0.0.5"})", looked_up},
      {R"({"advertised_host":"127.0.0.1"})", looked_up},
      {R"({"advertised_host":""})", looked_up},
      {R"({"advertised_host":7})", looked_up},
      {"not json", looked_up},
  };
  const auto names = lookups("studio.local", "10.0.0.5");
  for (const auto& c : cases) {
    core::testing::TempDir dir;
    ASSERT_TRUE(core::files::write_atomic(dir.path() / "settings.json", c.settings, 0600));
    auto created = TlsConfig::load_or_create(dir.path(), names);
    ASSERT_TRUE(created) << c.settings << ": " << created.error().chain();
    auto rotated = TlsConfig::rotate_cert(dir.path(), names);
    ASSERT_TRUE(rotated) << c.settings << ": " << rotated.error().chain();
    for (const auto* cert : {&created->cert_pem, &rotated->cert_pem}) {
      auto text = openssl({"x509", "-noout", "-ext", "subjectAltName"}, *cert);
      EXPECT_EQ(text.exit_code, 0) << text.out;
      EXPECT_EQ(line_after(text.out, "X509v3 Subject Alternative Name:"), c.expected) << c.settings;
    }
  }
}

TEST_F(TlsIdentity, RotationFailures) {
  // Without a tls directory nothing can be written.
  auto no_dir = TlsConfig::rotate_cert(data, kNoNames);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().message(), "write " + (tls / "server.crt").string());

  // A missing token fails the call after the new certificate is on disk.
  for (const auto& [file, error] : {std::pair{"token", "read token"}, {"audit_token", "read audit_token"}}) {
    core::testing::TempDir dir;
    auto before = TlsConfig::load_or_create(dir.path(), kNoNames);
    ASSERT_TRUE(before) << before.error().chain();
    fs::remove(dir.path() / "tls" / file);
    auto rotated = TlsConfig::rotate_cert(dir.path(), kNoNames);
    ASSERT_FALSE(rotated) << file;
    EXPECT_EQ(rotated.error().message(), error);
    EXPECT_NE(read(dir.path() / "tls" / "server.crt"), before->cert_pem) << file;
  }
}

TEST_F(TlsIdentity, OverlappingRotationsLeaveAMatchingPair) {
  ASSERT_TRUE(TlsConfig::load_or_create(data, kNoNames));
  // Each round releases many rotations at once; only the last one's pair may be on disk.
  for (int round = 0; round < 5; ++round) {
    constexpr int kThreads = 12;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        start.arrive_and_wait();
        EXPECT_TRUE(TlsConfig::rotate_cert(data, kNoNames));
      });
    for (auto& t : threads) t.join();
    TlsConfig on_disk{read(tls / "server.crt"), read(tls / "server.key"), "", ""};
    auto ctx = on_disk.server_tls_config();
    ASSERT_TRUE(ctx) << "round " << round << ": " << ctx.error().chain();
  }
}

// A fixed identity, so the files can be compared byte for byte.
const TlsConfig kFixed{"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
                       "-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n",
                       "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"};

TEST_F(TlsIdentity, ClientConfigurationFiles) {
  using Writer = core::Result<fs::path> (TlsConfig::*)(const fs::path&, const std::optional<std::string>&) const;
  struct Case {
    Writer writer;
    std::optional<std::string> host;
    const char* file;
    const char* log;
    std::string text;
  } cases[] = {
      {&TlsConfig::write_client_config, std::nullopt, "client_config.json", "Client config",
       R"({
  "schema_version": 1,
  "app": "Pellmoor",
  "host": "127.0.0.1",
  "ports": {
    "api": 4001,
    "otlp": 4318
  },
  "cert_pem": "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
  "token": "0123456789abcdef0123456789abcdef",
  "note": "Use certificate pinning. Disable hostname validation for self-signed cert."
})"},
      {&TlsConfig::write_client_config, "hub.example.lan", "client_config.json", "Client config",
       R"({
  "schema_version": 1,
  "app": "Pellmoor",
  "host": "hub.example.lan",
  "ports": {
    "api": 4001,
    "otlp": 4318
  },
  "cert_pem": "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
  "token": "0123456789abcdef0123456789abcdef",
  "note": "Use certificate pinning. Disable hostname validation for self-signed cert."
})"},
      // The note's dash is the UTF-8 bytes E2 80 94, not a \u escape.
      {&TlsConfig::write_audit_client_config, std::nullopt, "audit_client_config.json", "Audit client config",
       "{\n"
       "  \"schema_version\": 1,\n"
       "  \"app\": \"Pellmoor-Audit\",\n"
       "  \"host\": \"127.0.0.1\",\n"
       "  \"ports\": {\n"
       "    \"audit\": 4002\n"
       "  },\n"
       "  \"cert_pem\": \"-----BEGIN CERTIFICATE-----\\nMIIB\\n-----END CERTIFICATE-----\\n\",\n"
       "  \"token\": \"fedcba9876543210fedcba9876543210\",\n"
       "  \"note\": \"Audit channel \xE2\x80\x94 separate token from main hub. Port 4002 only. Do not share.\"\n"
       "}"},
      {&TlsConfig::write_audit_client_config, "10.0.0.5", "audit_client_config.json", "Audit client config",
       "{\n"
       "  \"schema_version\": 1,\n"
       "  \"app\": \"Pellmoor-Audit\",\n"
       "  \"host\": \"10.0.0.5\",\n"
       "  \"ports\": {\n"
       "    \"audit\": 4002\n"
       "  },\n"
       "  \"cert_pem\": \"-----BEGIN CERTIFICATE-----\\nMIIB\\n-----END CERTIFICATE-----\\n\",\n"
       "  \"token\": \"fedcba9876543210fedcba9876543210\",\n"
       "  \"note\": \"Audit channel \xE2\x80\x94 separate token from main hub. Port 4002 only. Do not share.\"\n"
       "}"},
  };
  fs::create_directories(tls);
  for (const auto& c : cases) {
    const fs::path expected_path = tls / c.file;
    // A file left readable by others ends up private.
    ASSERT_TRUE(core::files::write_atomic(expected_path, "old", 0644));
    ::testing::internal::CaptureStdout();
    auto path = (kFixed.*c.writer)(data, c.host);
    std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(path) << c.file << ": " << path.error().chain();
    EXPECT_EQ(*path, expected_path);
    EXPECT_EQ(read(expected_path), c.text) << c.file;
    EXPECT_EQ(file_mode(expected_path), 0600u) << c.file;
    EXPECT_EQ(log, std::string("[pellmoor] ") + c.log + " \xE2\x86\x92 " + expected_path.string() + "\n");
  }
}

TEST_F(TlsIdentity, ClientConfigurationNeedsTheTlsDirectory) {
  auto path = kFixed.write_client_config(data, std::nullopt);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(), "write " + (tls / "client_config.json").string());
  EXPECT_FALSE(fs::exists(tls));
}

TEST_F(TlsIdentity, SecretFilesArePrivateWhateverTheUmask) {
  ::umask(0);
  fs::create_directories(data);
  const fs::path path = data / "secret";
  ASSERT_TRUE(core::files::write_atomic(path, "an older, longer content", 0666));
  struct stat old_file {};
  ASSERT_EQ(::stat(path.c_str(), &old_file), 0);
  ASSERT_TRUE(write_secret(path, "new"));
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(file_mode(path), 0600u);
  // Replaced by a new file rather than truncated and rewritten in place.
  struct stat new_file {};
  ASSERT_EQ(::stat(path.c_str(), &new_file), 0);
  EXPECT_NE(new_file.st_ino, old_file.st_ino);

  auto missing = write_secret(data / "no" / "secret", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "write " + (data / "no" / "secret").string());
}

}  // namespace
}  // namespace pellmoor::server
