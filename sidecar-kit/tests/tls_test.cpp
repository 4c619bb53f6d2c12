// The identity files: what the certificate says (read back by openssl and
// accepted by Python's TLS as its own anchor), client_config.json's exact
// form, the token, and what start-up does with a partial or mismatched set.

#include <gtest/gtest.h>

#include <regex>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::tls {
namespace {

using core::json::Json;
using core::testing::file_mode;
using core::testing::run_command;

std::string read(const fs::path& path) { return core::files::read_file(path).value_or("<missing>"); }

class TlsTest : public ::testing::Test {
 protected:
  // A fixed LAN address and the lines kept, so each test sees what was printed.
  Environment env_with(std::optional<std::string> lan) {
    return {.lan_ip = [lan] { return lan; },
            .print_line = [this](std::string_view l) { out_ += std::string(l) + "\n"; },
            .print_error_line = [this](std::string_view l) { err_ += std::string(l) + "\n"; }};
  }
  const Profile& profile_ = thinkrel_profile();
  core::testing::IsolatedEnv isolated_;
  core::testing::ScopedEnvVar port_{"PORT", std::nullopt};
  std::string out_, err_;
};

TEST_F(TlsTest, CertificateAsOpensslReadsIt) {
  ASSERT_TRUE(generate_credentials(profile_, env_with("192.0.2.8")));
  const fs::path dir = isolated_.data_home() / "com.thinkrel.app" / "tls";
  EXPECT_EQ(tls_dir(profile_), dir);
  EXPECT_EQ(out_, "[tls] including LAN IP 192.0.2.8 in cert SANs\n[tls] credentials generated at " + dir.string() + "\n");

  const auto text = run_command({"openssl", "x509", "-in", cert_path(profile_).string(), "-noout", "-text"});
  ASSERT_EQ(text.exit_code, 0);
  for (const char* expected :
       {"Issuer: CN = Thinkrel Belmorix\n", "Subject: CN = Thinkrel Belmorix\n",
        "Not Before: Jan  1 00:00:00 2025 GMT\n", "Not After : Jan  1 00:00:00 2035 GMT\n",
        "ASN1 OID: prime256v1\n", "Signature Algorithm: ecdsa-with-SHA256\n",
        "X509v3 Subject Alternative Name: \n                DNS:localhost, IP Address:127.0.0.1, IP Address:192.0.2.8\n"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
  // The names are the only extension: no CA flag, no key usages.
  const std::regex extension(R"(\n {12}[^ ][^\n]*: ?(critical)?\n)");
  const auto extensions_at = text.out.find("X509v3 extensions:");
  ASSERT_NE(extensions_at, std::string::npos);
  const std::string extensions = text.out.substr(extensions_at, text.out.find("Signature Algorithm", extensions_at) - extensions_at);
  EXPECT_EQ(std::distance(std::sregex_iterator(extensions.begin(), extensions.end(), extension), std::sregex_iterator()), 1)
      << extensions;
  // The common name is a UTF8String, not the narrower PrintableString.
  const auto asn1 = run_command({"openssl", "asn1parse", "-in", cert_path(profile_).string()});
  EXPECT_TRUE(std::regex_search(asn1.out, std::regex("UTF8STRING +:Thinkrel Belmorix"))) << asn1.out;
  // The key is unencrypted PKCS #8.
  EXPECT_TRUE(read(key_path(profile_)).starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_EQ(run_command({"openssl", "pkey", "-in", key_path(profile_).string(), "-noout"}).exit_code, 0);
}

// Python's default context takes the extension-less certificate as its own
// trust anchor and checks the host name "localhost" against it.
TEST_F(TlsTest, PythonTrustsTheCertificateForLocalhost) {
  ASSERT_TRUE(generate_credentials(profile_, env_with(std::nullopt)));
  const std::string script = R"(
import socket, ssl, sys, threading
cert, key = sys.argv[1], sys.argv[2]
server = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
server.load_cert_chain(cert, key)
listener = socket.create_server(("127.0.0.1", 0))
def serve():
    conn, _ = listener.accept()
    with server.wrap_socket(conn, server_side=True) as tls:
        tls.sendall(b"ok")
threading.Thread(target=serve, daemon=True).start()
client = ssl.create_default_context()
client.load_verify_locations(cafile=cert)
with socket.create_connection(listener.getsockname()) as raw:
    with client.wrap_socket(raw, server_hostname="localhost") as tls:
        print(tls.recv(2).decode())
)";
  const auto run = run_command({"/usr/bin/python3", "-c", script, cert_path(profile_).string(), key_path(profile_).string()},
                               {}, core::testing::Stderr::merge);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out, "ok\n");
}

TEST_F(TlsTest, ClientConfigRecordsTheIdentity) {
  core::testing::ScopedEnvVar port("PORT", "8100");
  ASSERT_TRUE(generate_credentials(profile_, env_with("192.0.2.8")));
  const std::string text = read(client_config_path(profile_));
  const Json record = Json::parse(text);
  const std::string token = read(token_path(profile_));
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << token;
  EXPECT_EQ(get_token(profile_), token);

  std::string cert = record["cert_pem"];
  EXPECT_EQ(cert.find('\n'), std::string::npos);
  for (std::size_t at; (at = cert.find("\\n")) != std::string::npos;) cert.replace(at, 2, "\n");
  EXPECT_EQ(cert, read(cert_path(profile_)));
  // The whole text, keys sorted, two-space pretty, no final line break.
  const Json expected = {{"app", "Thinkrel"},
                         {"cert_pem", record["cert_pem"]},
                         {"host", "192.0.2.8"},
                         {"note", "Use certificate pinning. Disable hostname validation. Store token in Keychain."},
                         {"ports", {{"api", 8100}}},
                         {"schema_version", 1},
                         {"token", token}};
  EXPECT_EQ(text, expected.dump(2));
  EXPECT_NE(text.find("\"app\": \"Thinkrel\",\n  \"cert_pem\": \"-----BEGIN CERTIFICATE-----\\\\n"), std::string::npos);

  // Without a LAN address the record names the loopback address.
  ASSERT_TRUE(generate_credentials(profile_, env_with(std::nullopt)));
  EXPECT_EQ(Json::parse(read(client_config_path(profile_)))["host"], "127.0.0.1");
}

TEST_F(TlsTest, EachGenerationIsNewAndResetsModes) {
  ASSERT_TRUE(generate_credentials(profile_, env_with(std::nullopt)));
  const fs::path files[] = {cert_path(profile_), key_path(profile_), token_path(profile_), client_config_path(profile_)};
  std::vector<std::string> first;
  for (const auto& f : files) {
    first.push_back(read(f));
    fs::permissions(f, fs::perms(0644));
  }
  fs::permissions(tls_dir(profile_), fs::perms(0755));
  ASSERT_TRUE(generate_credentials(profile_, env_with(std::nullopt)));
  EXPECT_EQ(file_mode(tls_dir(profile_)), 0700u);
  for (std::size_t i = 0; i < std::size(files); ++i) {
    EXPECT_EQ(file_mode(files[i]), 0600u) << files[i];
    EXPECT_NE(read(files[i]), first[i]) << files[i];
  }
}

// A directory where the TLS directory's parent should be: the error names
// what failed and start-up reports it on standard error.
TEST_F(TlsTest, FailureIsReportedAndStartUpGoesOn) {
  ASSERT_TRUE(core::files::write_atomic(isolated_.data_home() / "com.thinkrel.app", "", 0644));
  auto made = generate_credentials(profile_, env_with(std::nullopt));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "create " + tls_dir(profile_).string() + ": Not a directory");
  EXPECT_EQ(ensure_identity(profile_, env_with(std::nullopt)), IdentityAction::failed);
  EXPECT_EQ(err_, "[tls] credential generation error: " + made.error().message() + "\n");
}

TEST_F(TlsTest, TokenIsTrimmedAndMissingIsEmpty) {
  struct Case {
    std::optional<std::string> file;
    std::string token;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
      {"\xC2\xA0\t tok en\xE3\x80\x80\r\n", "tok en"},  // Unicode spaces too, inner ones kept
      {"tok\xFF", ""},                                   // not UTF-8
  };
  for (const auto& c : cases) {
    fs::remove(token_path(profile_));
    if (c.file) {
      fs::create_directories(tls_dir(profile_));
      ASSERT_TRUE(core::files::write_secret_file(token_path(profile_), *c.file));
    }
    EXPECT_EQ(get_token(profile_), c.token) << c.file.value_or("<none>");
  }
}

// Start-up keeps a whole, matching identity, writes client_config.json again
// when it alone is missing, and makes a new identity otherwise.
TEST_F(TlsTest, StartUpRestoresWhatIsMissing) {
  struct Case {
    const char* name;
    std::function<void(const Profile&)> damage;
    IdentityAction action;
    bool same_identity;
    std::string lines;
  };
  const std::string generated = "[tls] generating new credentials\xE2\x80\xA6\n[tls] credentials generated at ";
  const std::string present = "[tls] credentials already present, skipping generation\n";
  const Case cases[] = {
      {"whole", [](const Profile&) {}, IdentityAction::kept, true, present},
      {"no client config", [](const Profile& p) { fs::remove(client_config_path(p)); },
       IdentityAction::restored_client_config, true,
       present + "[tls] client config restored at " + get_client_config_path(profile_) + "\n"},
      {"no token", [](const Profile& p) { fs::remove(token_path(p)); }, IdentityAction::generated, false, generated},
      {"no key", [](const Profile& p) { fs::remove(key_path(p)); }, IdentityAction::generated, false, generated},
      {"key of another identity",
       [](const Profile& p) {
         auto other = core::tls::generate_self_signed(std::vector<std::string>{"localhost"});
         ASSERT_TRUE(core::files::write_secret_file(key_path(p), other->key_pem));
       },
       IdentityAction::generated, false, "[tls] server.key does not belong to server.crt\n" + generated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tls_dir(profile_));
    ASSERT_TRUE(generate_credentials(profile_, env_with(std::nullopt)));
    const std::string cert = read(cert_path(profile_)), record = read(client_config_path(profile_));
    c.damage(profile_);
    out_.clear();
    EXPECT_EQ(ensure_identity(profile_, env_with(std::nullopt)), c.action);
    EXPECT_TRUE(out_.starts_with(c.lines)) << out_;
    EXPECT_EQ(read(cert_path(profile_)) == cert, c.same_identity);
    EXPECT_EQ(read(client_config_path(profile_)) == record, c.same_identity);
    EXPECT_TRUE(core::tls::key_matches_certificate(read(cert_path(profile_)), read(key_path(profile_))));
    EXPECT_EQ(file_mode(client_config_path(profile_)), 0600u);
  }
  EXPECT_EQ(err_, "");
}

TEST_F(TlsTest, NoHomeMeansTheWorkingDirectory) {
  core::testing::ScopedEnvVar home("HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(tls_dir(profile_), fs::path("./com.thinkrel.app/tls"));
  EXPECT_EQ(get_cert_path(neurovel_profile()), "./com.neurovel.app/tls/server.crt");
}

}  // namespace
}  // namespace sidecar_kit::tls
