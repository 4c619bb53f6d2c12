// The identity commands through the hub's command surface: what get_hub_info
// shows, what the rotations do to the tls directory, and which hosts may be
// advertised.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/testing/openssl.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/identity_commands.hpp"
#include "hub/server/tls.hpp"
#include "hub/tests/hub_commands_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;
using core::testing::file_mode;
namespace fs = std::filesystem;

// Gives the tests a view of the tls directory under dir_: helpers that plant files there, read
// them back and load the identity, so each test can hold a command's reply against what it left on
// disk.
class IdentityCommands : public HubCommands {
 protected:
  fs::path tls() const { return dir_.path() / "tls"; }
  // A file that cannot be read gives the text "<missing>", so a failed comparison shows the
  // reason. That text is not JSON, so read_json needs a file that is there.
  std::string read(const fs::path& path) const { return core::files::read_file(path).value_or("<missing>"); }
  Json read_json(const fs::path& path) const { return Json::parse(read(path)); }
  // Creates the parent directory first, since a test may plant a file before any identity exists.
  // A failed ASSERT here ends only this helper and not the test that called it.
  void write(const fs::path& path, const std::string& text, mode_t mode = 0600) const {
    ASSERT_TRUE(core::files::create_dirs(path.parent_path()));
    ASSERT_TRUE(core::files::write_atomic(path, text, mode));
  }
  // Makes the identity files on the first call and loads them on later ones, so a call before a
  // command sets the stage and a call after it reads what is now on disk. It checks with EXPECT
  // because ASSERT can only be used in a function returning void.
  server::TlsConfig identity() const {
    auto tls = server::TlsConfig::load_or_create(dir_.path());
    EXPECT_TRUE(tls) << tls.error().chain();
    return *tls;
  }
};

// Below eight characters nothing of the token is shown, only eight bullets. From eight on, the
// first eight characters are followed by 24 bullets whatever the length, so tokens of 8 and of 32
// characters give previews of equal length.
TEST(TokenPreview, ShowsEightCharactersAtMost) {
  const std::string b8 = "••••••••";
  const std::string b24 = b8 + b8 + b8;
  EXPECT_EQ(token_preview(""), b8);
  EXPECT_EQ(token_preview("abcdefg"), b8);
  EXPECT_EQ(token_preview("abcdefgh"), "abcdefgh" + b24);
  EXPECT_EQ(token_preview("0123456789abcdef0123456789abcdef"), "01234567" + b24);
}

TEST_F(IdentityCommands, HubInfoResolvesTheAdvertisedHost) {
  struct Case {
    std::optional<std::string> settings, client_config;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "127.0.0.1"},
      {std::nullopt, R"({"host":"from-config"})", "from-config"},
      {std::nullopt, R"({"host":7})", "127.0.0.1"},
      {std::nullopt, "not json", "127.0.0.1"},
      {R"({"agent_ports":{},"advertised_host":"from-settings"})", R"({"host":"from-config"})", "from-settings"},
      {R"({"agent_ports":{},"advertised_host":""})", R"({"host":"from-config"})", ""},
      // Settings that do not read count as none.
      {R"({"advertised_host":"no-ports"})", R"({"host":"from-config"})", "from-config"},
  };
  for (const auto& c : cases) {
    // Both files go first, so a case that leaves one out does not see the one the case before it
    // wrote. Removing a file that is absent is no error.
    fs::remove(settings_path());
    fs::remove(tls() / "client_config.json");
    if (c.settings) write_settings(*c.settings);
    if (c.client_config) write(tls() / "client_config.json", *c.client_config);
    auto info = call("get_hub_info");
    ASSERT_TRUE(info) << info.error();
    // Compared as compact text and not as values, so the order of the members is part of what is
    // checked.
    EXPECT_EQ(core::json::compact(*info),
              core::json::compact(core::json::OrderedJson{{"bearer_token_preview", token_preview("api-token")},
                                       {"data_dir", dir_.path().string()},
                                       {"ports", {{"api", 4001}, {"otlp", 4318}, {"audit", 4002}}},
                                       {"advertised_host", c.expected}}))
        << c.settings.value_or("-") << " / " << c.client_config.value_or("-");
  }
}

TEST_F(IdentityCommands, RotatingTheCertificateKeepsTokensAndWritesTheAdvertisedHost) {
  for (const auto& host : {std::optional<std::string>(), std::optional<std::string>("hub.lan")}) {
    // The first round creates the identity here; the second starts from the certificate the first
    // round rotated in.
    const auto before = identity();
    fs::remove(settings_path());
    // The agent_ports member is needed even though it is empty: settings without it do not read,
    // and the host would then fall back as if none were set.
    if (host) write_settings(R"({"agent_ports":{},"advertised_host":")" + *host + "\"}");
    const std::string shown_host = host.value_or("127.0.0.1");

    auto reply = call("rotate_tls_cert");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "TLS cert rotated — new SAN host: " + shown_host +
                          " — restart Pellmoor for new cert to take effect");
    const auto after = identity();
    // Certificate and key must both change, as a pair, while the two tokens stay as they were.
    EXPECT_NE(after.cert_pem, before.cert_pem);
    EXPECT_NE(after.key_pem, before.key_pem);
    EXPECT_EQ(after.token, before.token);
    EXPECT_EQ(after.audit_token, before.audit_token);
    // Each client file carries its own token: the API token in client_config.json, the audit token
    // in audit_client_config.json. Both must name the host that the reply showed.
    const Json client = read_json(tls() / "client_config.json"), audit = read_json(tls() / "audit_client_config.json");
    EXPECT_EQ(client["host"], shown_host);
    EXPECT_EQ(audit["host"], shown_host);
    EXPECT_EQ(client["cert_pem"], after.cert_pem);
    EXPECT_EQ(client["token"], before.token);
    EXPECT_EQ(audit["token"], before.audit_token);
  }
}

TEST_F(IdentityCommands, TheRotatedCertificateNamesTheAdvertisedHost) {
  struct Case {
    std::string host, name;
  } cases[] = {{"hub.lan", "DNS:hub.lan"}, {"10.0.0.7", "IP Address:10.0.0.7"}};
  for (const auto& c : cases) {
    identity();
    ASSERT_EQ(shown(call("update_advertised_host", {{"host", c.host}})), "result null");
    auto reply = call("rotate_tls_cert");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_NE(reply->get<std::string>().find("new SAN host: " + c.host + " "), std::string::npos) << *reply;
    // The openssl tool reads the certificate, so the check does not lean on the hub's own TLS
    // code.
    auto text = core::testing::openssl({"x509", "-noout", "-ext", "subjectAltName", "-in", (tls() / "server.crt").string()});
    ASSERT_EQ(text.exit_code, 0) << text.out;
    // After the machine's own names, whatever they are here.
    const std::string names = core::testing::line_after(text.out, "X509v3 Subject Alternative Name:");
    EXPECT_TRUE(names.starts_with("DNS:localhost, IP Address:127.0.0.1, ")) << names;
    EXPECT_TRUE(names.ends_with(", " + c.name)) << names;
  }
}

TEST_F(IdentityCommands, RotatingCredentialsRemovesAllButTheApiToken) {
  const auto before = identity();
  // Both client files are written beforehand, so that the removal has one of each kind to take
  // away.
  ASSERT_TRUE(before.write_client_config(dir_.path(), std::nullopt));
  ASSERT_TRUE(before.write_audit_client_config(dir_.path(), std::nullopt));
  const std::string message = "Credentials removed — restart Pellmoor to regenerate.";
  EXPECT_EQ(shown(call("rotate_credentials")), shown(message));
  for (const char* gone : {"server.crt", "server.key", "audit_token", "client_config.json", "audit_client_config.json"})
    EXPECT_FALSE(fs::exists(tls() / gone)) << gone;
  // The token file outlives the command with its content unchanged, so up to the next start it
  // still holds the old token.
  EXPECT_EQ(read(tls() / "token"), before.token);
  // Nothing left to remove is no failure.
  EXPECT_EQ(shown(call("rotate_credentials")), shown(message));

  // The next start makes a whole new identity.
  const auto next = identity();
  // The token changes although its file was kept: with the rest of the identity gone, loading does
  // not reuse it. This is the difference from rotate_tls_cert, which keeps both tokens.
  EXPECT_NE(next.token, before.token);
  EXPECT_NE(next.audit_token, before.audit_token);
  EXPECT_NE(next.cert_pem, before.cert_pem);
}

// Puts a directory where the key file should be, which makes one removal fail while the others can
// succeed.
TEST_F(IdentityCommands, ACredentialThatCannotBeRemovedIsReported) {
  identity();
  fs::remove(tls() / "server.key");
  fs::create_directories(tls() / "server.key" / "inside");  // unlink refuses a directory
  auto reply = call("rotate_credentials");
  ASSERT_FALSE(reply);
  // The reply names the full path and the system's own error text; on Linux, unlink on a directory
  // fails with EISDIR, which reads "Is a directory".
  EXPECT_EQ(reply.error(), "remove " + (tls() / "server.key").string() + ": Is a directory");
  // The others are removed all the same.
  EXPECT_FALSE(fs::exists(tls() / "server.crt"));
  EXPECT_FALSE(fs::exists(tls() / "audit_token"));
}

TEST_F(IdentityCommands, OnlyHostNamesAndAddressesAreAdvertised) {
  const std::string refusal =
      "the advertised host must be a host name (letters, digits, hyphens and dots) or an IP address";
  // The order matters: the accepted hosts come first, so the check after the loop can tell whether
  // a refused one changed the file. An IPv6 address is taken bare, as "::1", but not in the
  // brackets a URL would use.
  const std::vector<std::pair<std::string, bool>> hosts = {
      {"hub.lan", true},          {"my-mac.local", true}, {"10.0.0.7", true},     {"::1", true},
      {"fe80::1ff:fe23:4567:890a", true},                 {"", false},            {" hub.lan", false},
      {"hub lan", false},         {"hub\nlan", false},    {"\"hub\"", false},     {"hub';rm", false},
      {"$(touch x)", false},      {"`id`", false},        {"hub/lan", false},     {"[::1]", false},
  };
  write(tls() / "client_config.json", R"({"host":"old","token":"t"})");
  for (const auto& [host, accepted] : hosts) {
    auto reply = call("update_advertised_host", {{"host", host}});
    if (!accepted) {
      EXPECT_EQ(shown(reply), shown(std::unexpected(refusal))) << host;
      continue;
    }
    EXPECT_EQ(shown(reply), "result null") << host;
    // An accepted host must land in two places, the settings and the client file.
    EXPECT_EQ(Json::parse(*settings_file())["advertised_host"], host);
    EXPECT_EQ(read_json(tls() / "client_config.json")["host"], host);
  }
  // Ten refused hosts followed this last accepted one, and none of them may have touched the file.
  EXPECT_EQ(read_json(tls() / "client_config.json")["host"], "fe80::1ff:fe23:4567:890a");
}

TEST_F(IdentityCommands, UpdatingTheHostKeepsTheOtherMembersAndTheFileMode) {
  // Mode 0640 differs from the helper's default of 0600, so a rewrite that fell back to 0600 would
  // show. The members are given unsorted to make the sorting visible.
  write(tls() / "client_config.json", R"({"token":"t","host":"old","app":"Pellmoor"})", 0640);
  EXPECT_EQ(shown(call("update_advertised_host", {{"host", "hub.lan"}})), "result null");
  // Sorted, two blanks, no final line break; no audit file is created.
  EXPECT_EQ(read(tls() / "client_config.json"), "{\n  \"app\": \"Pellmoor\",\n  \"host\": \"hub.lan\",\n  \"token\": \"t\"\n}");
  EXPECT_EQ(file_mode(tls() / "client_config.json"), 0640u);
  EXPECT_FALSE(fs::exists(tls() / "audit_client_config.json"));

  struct Case {
    std::string content, error;
  };
  // The first text is cut off after its eighth character, which is the column the error names. The
  // second is valid JSON but an array, so it gets past the parser and fails on its kind.
  const std::vector<Case> broken = {
      {"{\"host\":", "EOF while parsing a value at line 1 column 8"},
      {"[1,2]", "audit_client_config.json does not hold a JSON object"},
  };
  for (const auto& c : broken) {
    write(tls() / "audit_client_config.json", c.content);
    // The client file is updated before the audit file is read, so the command can answer with an
    // error after part of its work is done.
    EXPECT_EQ(shown(call("update_advertised_host", {{"host", "next.lan"}})), shown(std::unexpected(c.error)));
    // The steps before stay done.
    EXPECT_EQ(read_json(tls() / "client_config.json")["host"], "next.lan");
    // A file that could not be understood is left exactly as it was, not replaced by a fresh one.
    EXPECT_EQ(read(tls() / "audit_client_config.json"), c.content);
  }
}

}  // namespace
}  // namespace pellmoor::commands
