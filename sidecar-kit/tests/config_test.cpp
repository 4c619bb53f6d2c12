// config.json's getters and their fallbacks, its rewrites, and detection of
// the hub from the hub's own client_config.json.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/config.hpp"

namespace sidecar_kit::config {
namespace {

using core::testing::ScopedEnvVar;

// Each test gets its own home, with PORT and THINKREL_SERVER_DIR unset, so settings on the
// developer's machine cannot decide a fallback. Tests that need a variable set it in a narrower
// scope.
class ConfigTest : public ::testing::Test {
 protected:
  // No text means no file at all, while an empty string makes an empty file; the getters are
  // tested against both. The old file goes first, so no case inherits the one before.
  void write_file(const std::optional<std::string>& text) {
    fs::remove(config_file_path(profile_));
    if (!text) return;
    fs::create_directories(config_file_path(profile_).parent_path());
    ASSERT_TRUE(core::files::write_atomic(config_file_path(profile_), *text, 0600));
  }
  // A missing file yields a marker text, so a comparison fails readably instead of ending the
  // test.
  std::string file_text() { return core::files::read_file(config_file_path(profile_)).value_or("<missing>"); }

  const Profile& profile_ = thinkrel_profile();
  core::testing::IsolatedEnv isolated_;
  ScopedEnvVar port_{"PORT", std::nullopt};
  ScopedEnvVar server_dir_{"THINKREL_SERVER_DIR", std::nullopt};
};

// The file wins if it holds an integer from 0 to 65535, then PORT if it is a plain decimal in that
// range, then the profile's default. Zero is a valid answer from either source and does not mean
// unset.
TEST_F(ConfigTest, PortFromFileThenVariableThenDefault) {
  struct Case {
    std::optional<std::string> file;
    std::optional<std::string> variable;
    std::uint16_t port;
  };
  // With PORT at 9000, a file port of 65535 would stand but 65536 is passed over and gives 9000.
  // 8002.0 and 8e3 are whole in value yet floating-point in JSON, so they are passed over too. A
  // leading plus is accepted in the variable, a leading space is not.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 8002},
      {R"({"port": 8100})", "9000", 8100},
      {R"({"port": 0})", "9000", 0},
      {R"({"port": 65535})", std::nullopt, 65535},
      {R"({"port": 65536})", "9000", 9000},  // not a port: falls back
      {R"({"port": -1})", std::nullopt, 8002},
      {R"({"port": 8002.0})", "9000", 9000},
      {R"({"port": 8e3})", std::nullopt, 8002},
      {R"({"port": "8100"})", std::nullopt, 8002},
      {R"([8100])", std::nullopt, 8002},
      {"{not json", "+8100", 8100},
      {std::nullopt, "0", 0},
      {std::nullopt, "", 8002},
      {std::nullopt, "+", 8002},
      {std::nullopt, "-1", 8002},
      {std::nullopt, "70000", 8002},
      {std::nullopt, "99999999999999999999", 8002},
      {std::nullopt, "81a", 8002},
      {std::nullopt, " 8100", 8002},
      {std::nullopt, "\xD9\xA8", 8002},  // ARABIC-INDIC DIGIT EIGHT is no digit here
  };
  for (const auto& c : cases) {
    write_file(c.file);
    // Lives for one round only, so the variable is unset again before the next case and before the
    // check after the loop.
    ScopedEnvVar port("PORT", c.variable);
    EXPECT_EQ(get_port(profile_), c.port) << c.file.value_or("<none>") << " / " << c.variable.value_or("<unset>");
  }
  // The default belongs to the profile: with no file and no variable, this one answers 8076 and
  // not 8002.
  write_file(std::nullopt);
  EXPECT_EQ(get_port(neurovel_profile()), 8076);
}

// A string setting counts only as a non-empty string of an object, as it stands.
TEST_F(ConfigTest, StringSettings) {
  struct Case {
    std::optional<std::string> file;
    std::optional<std::string> host;
    // Not optional, unlike the host: a directory setting has a default to fall back on, while an
    // unset host is reported as none.
    std::string server_dir;
  };
  const std::string fallback = (isolated_.home() / "Source" / "Thinkrel").string();
  // The padded host shows that values are not trimmed. Empty, null and numeric values, an array at
  // the top level and an empty file all count as unset.
  const Case cases[] = {
      {std::nullopt, std::nullopt, fallback},
      {R"({"pellmoor_host": " hub.local ", "server_dir": "/srv/k"})", " hub.local ", "/srv/k"},
      {R"({"pellmoor_host": "", "server_dir": ""})", std::nullopt, fallback},
      {R"({"pellmoor_host": null, "server_dir": 7})", std::nullopt, fallback},
      {R"(["pellmoor_host", "server_dir"])", std::nullopt, fallback},
      {"", std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    write_file(c.file);
    EXPECT_EQ(get_pellmoor_host(profile_), c.host) << c.file.value_or("<none>");
    EXPECT_EQ(get_server_dir(profile_), c.server_dir) << c.file.value_or("<none>");
  }
  // Each key is read by itself: a token for graphwick does not make its host appear.
  write_file(R"({"pellmoor_cert_path": "/c.pem", "pellmoor_token": "t", "graphwick_token": "g", "hf_endpoint": "h"})");
  EXPECT_EQ(get_pellmoor_cert_path(profile_), "/c.pem");
  EXPECT_EQ(get_pellmoor_token(profile_), "t");
  EXPECT_EQ(get_graphwick_host(profile_), std::nullopt);
}

// The order is file, then variable, then the directory under home. The first block sets the
// variable before the file exists, so both steps of the order are seen.
TEST_F(ConfigTest, DirectorySettingFallbacks) {
  {
    ScopedEnvVar dir("THINKREL_SERVER_DIR", "/opt/knowledge");
    EXPECT_EQ(get_server_dir(profile_), "/opt/knowledge");
    write_file(R"({"server_dir": "/srv/k"})");
    EXPECT_EQ(get_server_dir(profile_), "/srv/k");
  }
  {
    // An empty variable counts as unset. The file has to go first, since its setting would win and
    // hide the fallback.
    ScopedEnvVar dir("THINKREL_SERVER_DIR", "");
    write_file(std::nullopt);
    EXPECT_EQ(get_server_dir(profile_), (isolated_.home() / "Source" / "Thinkrel").string());
  }
  // Neurovel's data directory has no variable, and its hub certificate lives in it.
  const Profile& neurovel = neurovel_profile();
  // Set on purpose, to show that the other profile's data directory takes no notice of it.
  ScopedEnvVar dir("THINKREL_SERVER_DIR", "/opt/knowledge");
  EXPECT_EQ(get_data_dir(neurovel), (isolated_.home() / "Neurovel").string());
  EXPECT_EQ(pellmoor_stored_cert_path(neurovel), isolated_.home() / "Neurovel" / "pellmoor-auto.crt");
  EXPECT_EQ(pellmoor_stored_cert_path(profile_), isolated_.data_home() / "com.thinkrel.app" / "tls" / "pellmoor.crt");
  EXPECT_EQ(config_file_path(neurovel), isolated_.data_home() / "Neurovel" / "config.json");
}

TEST_F(ConfigTest, WritesKeepUnknownKeysSortedAndPrivate) {
  write_file(R"({"zeta": {"b": 1, "a": [true]}, "port": 8100, "alpha": "x"})");
  // The empty certificate path is stored as an empty string, not left out. The expected text also
  // fixes the two-space indent and the sorting of nested keys, where "a" moves ahead of "b".
  ASSERT_TRUE(save_pellmoor(profile_, "hub.local", "", "tok"));
  EXPECT_EQ(file_text(), R"({
  "alpha": "x",
  "pellmoor_cert_path": "",
  "pellmoor_host": "hub.local",
  "pellmoor_token": "tok",
  "port": 8100,
  "zeta": {
    "a": [
      true
    ],
    "b": 1
  }
})");
  EXPECT_EQ(core::testing::file_mode(config_file_path(profile_)), 0600u);
  // A broken file is replaced by what is written now.
  write_file("{\"port\": 81");
  // The text cut off after 81 cannot be parsed, so nothing of it is merged and the result holds
  // the new port alone.
  ASSERT_TRUE(write_config(profile_, {{"port", 8200}}));
  EXPECT_EQ(file_text(), "{\n  \"port\": 8200\n}");
}

TEST_F(ConfigTest, WriteFailureIsItsText) {
  // A regular file takes the name of the directory that must hold config.json, so creating the
  // directory fails whatever rights the test runs with.
  ASSERT_TRUE(core::files::write_atomic(isolated_.data_home() / "Thinkrel", "", 0600));
  auto written = write_config(profile_, {{"port", 1}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "create " + (isolated_.data_home() / "Thinkrel").string() + ": Not a directory");
}

// A named pipe at config.json would hold every getter, and the app's start
// with them, until a writer came: it reads as an empty file at once.
TEST_F(ConfigTest, ANamedPipeReadsAsNoSettingsAtOnce) {
  ASSERT_TRUE(core::testing::make_fifo(config_file_path(profile_)));
  // The getter runs under a watch that gives no value if it blocks, so a regression fails the test
  // instead of hanging it.
  auto port = core::testing::answers_at_once({config_file_path(profile_)}, [&] { return get_port(profile_); });
  ASSERT_TRUE(port) << "the read waited for a writer";
  EXPECT_EQ(*port, profile_.default_port);
  EXPECT_EQ(load_config_file(profile_), Json::object());
}

TEST_F(ConfigTest, DetectsTheHubFromItsClientConfig) {
  struct Case {
    std::optional<std::string> file;
    std::optional<DetectedPellmoor> detected;
  };
  // Host, certificate and token must all be there as strings, and other keys such as ports are
  // ignored. Empty strings are accepted here, unlike in the app's own settings. The last case
  // lacks its closing brace.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {R"({"host": "10.0.0.2", "cert_pem": "-----BEGIN X-----\nAA\n", "token": "t", "ports": {"api": 4001}})",
       DetectedPellmoor{"10.0.0.2", "-----BEGIN X-----\nAA\n", "t"}},
      {R"({"host": "", "cert_pem": "", "token": ""})", DetectedPellmoor{"", "", ""}},
      {R"({"host": "h", "cert_pem": "c"})", std::nullopt},
      {R"({"host": 7, "cert_pem": "c", "token": "t"})", std::nullopt},
      {R"([{"host": "h", "cert_pem": "c", "token": "t"}])", std::nullopt},
      {R"({"host": "h", "cert_pem": "c", "token": "t")", std::nullopt},
  };
  const fs::path file = isolated_.data_home() / "pellmoor" / "tls" / "client_config.json";
  fs::create_directories(file.parent_path());
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.file) ASSERT_TRUE(core::files::write_atomic(file, *c.file, 0600));
    auto found = auto_detect_pellmoor(profile_);
    // Must stop the test on a mismatch, because the lines below read the expected value without
    // checking that there is one.
    ASSERT_EQ(found.has_value(), c.detected.has_value()) << c.file.value_or("<none>");
    if (found) {
      EXPECT_EQ(found->host, c.detected->host);
      EXPECT_EQ(found->cert_pem, c.detected->cert_pem);
      EXPECT_EQ(found->token, c.detected->token);
    }
  }
}

// With both variables gone the paths begin at "./" instead of failing. The test only reads, so it
// leaves nothing in the working directory.
TEST_F(ConfigTest, NoHomeMeansTheWorkingDirectory) {
  ScopedEnvVar home("HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(config_file_path(profile_), fs::path("./Thinkrel/config.json"));
  EXPECT_EQ(get_server_dir(profile_), "./Source/Thinkrel");
  EXPECT_EQ(pellmoor_stored_cert_path(profile_), fs::path("./com.thinkrel.app/tls/pellmoor.crt"));
  EXPECT_EQ(get_data_dir(neurovel_profile()), "./Neurovel");
  EXPECT_EQ(auto_detect_pellmoor(profile_), std::nullopt);
}

}  // namespace
}  // namespace sidecar_kit::config
