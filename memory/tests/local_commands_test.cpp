// The getters that answer at once: what each reads, the token previews, and
// the hub link's three cases, the hub's own file read only when nothing is
// stored.

#include <filesystem>
#include <regex>
#include <string>

#include "core/base/paths.hpp"
#include "memory/tests/command_fixture.hpp"

namespace neurovel::testing {
namespace {

namespace fs = std::filesystem;

// The tests put files into a private home (settings, a token, the hub's client configuration), run
// a getter by its command name and compare the answer. Most go through outcome, which gives the
// answer as compact JSON text, so nulls and quotes are checked too; run gives the value itself.
// The getters read the files at each call, so a test can change a file and ask again. The bullet
// is a string because it takes several bytes in UTF-8.
const std::string kBullet = "\u2022";
// Counts characters, not bytes: bullets(24) is 24 bullets of three bytes, 72 in all. Zero gives an
// empty string.
std::string bullets(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kBullet;
  return out;
}

// The helpers assert inside void functions, so a failure in one ends that helper and not the test
// that called it.
class NeurovelGetters : public NeurovelCommands {
 protected:
  void configure(const Json& value) const { ASSERT_TRUE(sidecar_kit::config::write_config(profile, value)); }
  void write_token(const std::string& token) const {
    // A new home has no TLS directory yet, and the token file needs one. Later calls find it there
    // and replace the token.
    ASSERT_TRUE(core::files::create_dirs(sidecar_kit::tls::tls_dir(profile)));
    ASSERT_TRUE(core::files::write_secret_file(sidecar_kit::tls::token_path(profile), token));
  }
  // The hub's own client configuration, as the hub writes it.
  void install_hub(const std::string& host, const std::string& token) const {
    const auto dir = *core::paths::app_support_dir() / "pellmoor" / "tls";
    ASSERT_TRUE(core::files::create_dirs(dir));
    // The certificate is only an opening line. That is enough for the getter, which reports the
    // link without using the certificate.
    ASSERT_TRUE(core::files::write_secret_file(
        dir / "client_config.json",
        core::json::compact(Json{{"host", host}, {"cert_pem", "-----BEGIN CERTIFICATE-----\n"}, {"token", token}})));
  }
};

TEST_F(NeurovelGetters, ConfigAndServerInfo) {
  const std::string tls = sidecar_kit::tls::tls_dir(profile).string();
  // Nothing is stored yet, so these are the defaults: port 8076 and a Neurovel directory in the
  // home.
  EXPECT_EQ(outcome("get_config"),
            core::json::compact(Json{{"data_dir", (env.home() / "Neurovel").string()}, {"port", 8076}}));
  // No token file: a preview all the same, never null.
  EXPECT_EQ(outcome("get_server_info"), core::json::compact(Json{{"client_config_path", tls + "/client_config.json"},
                                                                 {"port", 8076},
                                                                 {"tls_cert_path", tls + "/server.crt"},
                                                                 {"token_preview", bullets(32)}}));
  configure({{"port", 9100}, {"data_dir", "/srv/mem"}});
  EXPECT_EQ(outcome("get_config"), R"({"data_dir":"/srv/mem","port":9100})");
  EXPECT_EQ(outcome("get_client_config_path"), '"' + tls + "/client_config.json\"");
  // A preview is 32 characters whatever the token's length. From eight characters on, the first
  // eight show and 24 bullets follow; "abcdefg" has seven, so none of it shows and there are 32
  // bullets. The c_str() gives the three pairs one type, which the list needs.
  for (auto [token, preview] : {std::pair{"abcdefgh", "abcdefgh" + bullets(24)}, std::pair{"abcdefg", bullets(32)},
                                std::pair{kToken.c_str(), kToken.substr(0, 8) + bullets(24)}}) {
    write_token(token);
    EXPECT_EQ(run("get_server_info")->at("token_preview"), preview) << token;
  }
}

TEST_F(NeurovelGetters, HubLinkStoredDetectedOrNone) {
  // With neither settings nor a hub file the fields are present and null, so the page can rely on
  // the keys.
  EXPECT_EQ(outcome("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":null,"configured":false,"host":null,"token_preview":null})");
  install_hub("10.0.0.5", "feedfacefeedface");
  // The token's first eight characters show here as well. The path is null because the hub's file
  // carries the certificate itself and names no file for it.
  EXPECT_EQ(outcome("get_pellmoor_config"),
            R"({"auto_detected":true,"cert_path":null,"configured":true,"host":"10.0.0.5","token_preview":"feedface)" +
                bullets(24) + "\"}");
  // A stored host wins, and the hub's file is not consulted for its token.
  configure({{"pellmoor_host", "hub.lan"}});
  // The preview is null although the hub's file, still in place, has a token: stored and detected
  // values are not mixed.
  EXPECT_EQ(outcome("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":null,"configured":true,"host":"hub.lan","token_preview":null})");
  configure({{"pellmoor_host", "hub.lan"}, {"pellmoor_cert_path", "/c.pem"}, {"pellmoor_token", "t"}});
  // The token "t" is shorter than eight characters, so it is hidden whole behind 32 bullets.
  EXPECT_EQ(outcome("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":"/c.pem","configured":true,"host":"hub.lan","token_preview":")" +
                bullets(32) + "\"}");
}

TEST_F(NeurovelGetters, GraphwickLinkAndModelHost) {
  // With no token the preview is null here, unlike get_server_info, which gives bullets.
  EXPECT_EQ(outcome("get_graphwick_config"), R"({"cert_path":null,"host":null,"token_preview":null})");
  EXPECT_EQ(outcome("get_hf_endpoint"), R"("https://huggingface.co")");
  configure({{"graphwick_host", ""}, {"graphwick_cert_path", "/g.pem"}, {"graphwick_token", "0123456789"},
             {"hf_endpoint", "https://mirror.example"}});
  // An empty host is reported as null, the same as none, while the path and token beside it still
  // show. Of "0123456789" the last two characters are hidden.
  EXPECT_EQ(outcome("get_graphwick_config"),
            R"({"cert_path":"/g.pem","host":null,"token_preview":"01234567)" + bullets(24) + "\"}");
  EXPECT_EQ(outcome("get_hf_endpoint"), R"("https://mirror.example")");
}

TEST_F(NeurovelGetters, DefaultBackupPathIsTimedUnderTheDataDirectory) {
  configure({{"data_dir", (env.root() / "d").string()}});
  auto path = run("get_default_backup_path");
  ASSERT_TRUE(path && path->is_string());
  const std::string text = path->get<std::string>();
  // Ten digits fit a time in Unix seconds, which has had that length since 2001 and keeps it until
  // 2286.
  EXPECT_TRUE(std::regex_match(text, std::regex((env.root() / "d" / "backups").string() + "/neurovel-[0-9]{10}\\.sql")))
      << text;
  // Asking for the path makes the directory but not the backup, so a dialog can open there and the
  // name is still free.
  EXPECT_TRUE(fs::is_directory(env.root() / "d" / "backups"));
  EXPECT_FALSE(fs::exists(text));
  // A directory that cannot be made still gives its path.
  configure({{"data_dir", "/proc/self/none"}});
  // Only the start is compared, as the time in the name changes. The leading quote is there
  // because outcome gives JSON text.
  EXPECT_TRUE(outcome("get_default_backup_path").starts_with(R"("/proc/self/none/backups/neurovel-)"));
}

}  // namespace
}  // namespace neurovel::testing
