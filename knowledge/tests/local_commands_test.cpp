// The five commands that answer at once, on a home of their own: what they
// read from config.json, the TLS directory and the hub's own file.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/temp_env.hpp"
#include "knowledge/commands.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/tls.hpp"

namespace thinkrel {
namespace {

using core::json::Json;

// Eight bullet characters of three UTF-8 bytes each, used where a preview has no token to show.
const std::string kBullets8 = [] {
  std::string b;
  for (int i = 0; i < 8; ++i) b += "\xE2\x80\xA2";
  return b;
}();
// Built from the constant above, which must stay first: objects in one source file are initialised
// in the order they are defined.
const std::string kBullets24 = kBullets8 + kBullets8 + kBullets8;

// Runs the local commands directly from a registry and compares their whole answers as text. No
// server or hub is started: each test writes the files it needs under an isolated home and then
// asks again, so a changed answer shows that the files are read at the time of the call.
class LocalCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(core::shell::add_all(registry_, local_commands(profile_))); }

  // Also checks that each command is marked for the main thread. An unknown name gives a text
  // instead of a null dereference, so the comparison fails with a readable message.
  std::string answer(const std::string& name) const {
    const auto* command = registry_.find(name);
    if (!command) return "no command " + name;
    EXPECT_EQ(command->run_on, core::shell::RunOn::main_thread) << name;
    auto result = command->run(core::shell::Args(name, Json::object()));
    return result ? core::json::compact(*result) : "error: " + result.error();
  }
  std::string tls(const std::string& file) const { return (env_.data_home() / "com.thinkrel.app/tls" / file).string(); }
  // Creates missing parent directories first, so tests can name paths in a home that is still
  // empty.
  void write(const std::filesystem::path& path, const std::string& text) const {
    ASSERT_TRUE(core::files::create_dirs(path.parent_path()));
    ASSERT_TRUE(core::files::write_secret_file(path, text));
  }
  // The token has 16 characters, so its preview shows feedface and hides the rest.
  void hub_file() const {
    write(env_.data_home() / "pellmoor/tls/client_config.json",
          R"({"host":"10.0.0.7","cert_pem":"-----BEGIN CERTIFICATE-----\n","token":"feedfacecafebeef"})");
  }

  // Declared first, so the isolated home is in place before the other members are built and is the
  // last of them to go.
  core::testing::IsolatedEnv env_;
  // Unset, like the server directory below, so values from the tester's own shell cannot replace
  // the defaults that are expected.
  core::testing::ScopedEnvVar no_port_{"PORT", std::nullopt};
  core::testing::ScopedEnvVar no_dir_{"THINKREL_SERVER_DIR", std::nullopt};
  const sidecar_kit::Profile& profile_ = sidecar_kit::thinkrel_profile();
  core::shell::CommandRegistry registry_;
};

TEST_F(LocalCommands, ServerInfoBeforeAnyCredentialsAndWithAnEightCharacterToken) {
  const std::string dir = (env_.home() / "Source/Thinkrel").string();
  // Spells out the full answer with its keys in alphabetical order; the preview is the one part
  // that varies.
  auto info = [&](const std::string& preview) {
    return R"({"client_config_path":")" + tls("client_config.json") + R"(","port":8002,"server_dir":")" + dir +
           R"(","tls_cert_path":")" + tls("server.crt") + R"(","token_preview":")" + preview + R"("})";
  };
  // Without a token file the eight visible places are bullets as well, so the preview is 32
  // bullets and not an error.
  EXPECT_EQ(answer("get_server_info"), info(kBullets8 + kBullets24));
  EXPECT_EQ(answer("get_config"), R"({"port":8002,"server_dir":")" + dir + R"("})");
  EXPECT_EQ(answer("get_client_config_path"), "\"" + tls("client_config.json") + "\"");
  // The line end is not part of the token. All eight characters are shown, and the 24 bullets
  // still follow although nothing is left to hide.
  write(tls("token"), "abcdefgh\n");
  EXPECT_EQ(answer("get_server_info"), info("abcdefgh" + kBullets24));
  // Saved settings replace both defaults, the port 8002 and the directory in the home.
  ASSERT_TRUE(sidecar_kit::config::write_config(profile_, Json{{"port", 8100}, {"server_dir", "/srv/k"}}));
  EXPECT_EQ(answer("get_config"), R"({"port":8100,"server_dir":"/srv/k"})");
}

// The hub panel's hint names the hub's file where this home's data lives.
TEST_F(LocalCommands, TheHubConfigPathFollowsTheDataDirectory) {
  // Unset falls back to ~/.local/share, a directory inside the home is shortened with a tilde, and
  // one outside it is given in full.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "~/.local/share/pellmoor/tls/client_config.json"},
      {(env_.home() / "data").string(), "~/data/pellmoor/tls/client_config.json"},
      {"/srv/shared", "/srv/shared/pellmoor/tls/client_config.json"},
  };
  for (const auto& [data_home, text] : cases) {
    // Lives for one round, so each case starts from the fixture's environment again.
    core::testing::ScopedEnvVar data("XDG_DATA_HOME", data_home);
    EXPECT_EQ(answer("get_hub_config_path"), "\"" + text + "\"");
  }
}

TEST_F(LocalCommands, TheHubLinkFromTheSettingsElseFromTheHubsFileElseNone) {
  // Having no link is a normal answer with null fields, not an error.
  EXPECT_EQ(answer("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":null,"configured":false,"host":null,"token_preview":null})");
  // The hub has written its file: detected without a setting saved.
  hub_file();
  // A detected link reports no certificate path, since none has been saved, though the hub's file
  // does hold a certificate.
  EXPECT_EQ(answer("get_pellmoor_config"),
            R"({"auto_detected":true,"cert_path":null,"configured":true,"host":"10.0.0.7","token_preview":"feedface)" +
                kBullets24 + R"("})");
  // A saved host wins, even without a token and with the hub's file there.
  ASSERT_TRUE(sidecar_kit::config::write_config(profile_, Json{{"pellmoor_host", "hub.lan"}}));
  // The host alone decides that a link is configured. The token is not filled in from the hub's
  // file, so the two sources are not mixed.
  EXPECT_EQ(answer("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":null,"configured":true,"host":"hub.lan","token_preview":null})");
  ASSERT_TRUE(sidecar_kit::config::save_pellmoor(profile_, "hub.lan", "/etc/hub.crt", "0123456789"));
  // Ten characters give 01234567 and again 24 bullets, though only two are hidden: the number of
  // bullets is fixed and does not show the token's length.
  EXPECT_EQ(answer("get_pellmoor_config"),
            R"({"auto_detected":false,"cert_path":"/etc/hub.crt","configured":true,"host":"hub.lan",)"
            R"("token_preview":"01234567)" +
                kBullets24 + R"("})");
  // Nothing was written by the reads.
  EXPECT_FALSE(std::filesystem::exists(tls("pellmoor.crt")));
}

}  // namespace
}  // namespace thinkrel
