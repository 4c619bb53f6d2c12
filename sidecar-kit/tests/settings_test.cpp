#include "sidecar-kit/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/tests/stand_in_server.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::settings {
namespace {

using core::json::Json;
using core::testing::eventually;

// Fails to parse at its second character, and is compared byte for byte afterwards to show that a
// failed registration leaves the file untouched.
constexpr const char* kBrokenClaudeJson = "{not json";

// One app on a home of its own: a real sidecar running the stand-in server,
// which notes the environment each start gave it.
class Scene {
 public:
  explicit Scene(const Profile& profile) : profile_(profile), server_(profile.server_program) {
    server_.set_mode("env");
  }
  // Ends the sidecar before any member is destroyed; left to member order, lines_ would go first.
  ~Scene() { sidecar_.reset(); }

  // A fatal assertion in a helper returns from the helper alone, so the test itself runs on after
  // a failure here.
  void generate_credentials() { ASSERT_TRUE(tls::generate_credentials(profile_, tls_env())); }
  void break_claude_json() const { ASSERT_TRUE(core::files::write_atomic(claude_json(), kBrokenClaudeJson, 0600)); }
  void start_server() {
    // Killing strays is replaced by a no-op, so a restart in these tests touches no other process
    // of the machine.
    sidecar_.emplace(sidecar::Context{.profile = &profile_,
                                      .program_dir = server_.dir(),
                                      .sleeper = &pause_,
                                      .write_error = [](std::string_view) {},
                                      .kill_strays = [] {}});
    ASSERT_TRUE(sidecar_->start_internal(0).has_value());
    ASSERT_TRUE(eventually([&] { return starts() == 1; }));
  }
  void remove_server_program() const { server_.remove_program(); }

  // Holds pointers into this Scene, so it must not outlive it. Before start_server() the sidecar
  // is an empty optional and must not be dereferenced.
  Context settings() { return {.profile = &profile_, .sidecar = &*sidecar_, .tls_env = tls_env()}; }

  // The environment of the server running now.
  std::vector<std::string> running_environment() const {
    // Asked for anew on each call, because a restart changes the process; a sidecar with no server
    // running would have no pid to read.
    const pid_t pid = *sidecar_->pid();
    EXPECT_TRUE(eventually([&] { return !server_.environment_of(pid).empty(); }));
    return server_.environment_of(pid);
  }
  // Compares whole NAME=value entries, so PORT=810 does not match a server given PORT=8100.
  bool running_with(const std::string& entry) const { return std::ranges::count(running_environment(), entry) > 0; }
  // Counts the servers ever started, ended ones included: a start and one restart make 2.
  std::size_t starts() const { return server_.pids().size(); }
  // Once the restarted server, if any, is up.
  bool started(std::size_t n) const {
    return eventually([&] { return starts() == n; });
  }

  std::filesystem::path claude_json() const { return env_.home() / ".claude.json"; }
  // A missing or unparseable file reads as null, in which no server is found, so both count as not
  // registered.
  bool registered() const { return read_json(claude_json())["mcpServers"].contains(profile_.app); }
  std::optional<int> client_config_port() const {
    auto record = read_json(tls::client_config_path(profile_));
    // No client config is an expected outcome: a port saved before any credentials exist leaves
    // none.
    if (!record.is_object()) return std::nullopt;
    return record["ports"]["api"].get<int>();
  }
  Json config() const { return config::load_config_file(profile_); }
  std::string token() const { return tls::get_token(profile_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static Json read_json(const std::filesystem::path& path) {
    auto text = core::files::read_file(path);
    if (!text) return Json();
    return core::json::try_parse(*text).value_or(Json());
  }
  tls::Environment tls_env() {
    // No LAN address is reported, so the credentials do not depend on the network of the machine
    // running the test.
    return {.lan_ip = [] { return std::optional<std::string>(); },
            .print_line = [this](std::string_view line) { lines_.emplace_back(line); }};
  }

  core::testing::IsolatedEnv env_;
  // Unsets PORT for the test, so a value in the caller's shell cannot stand in for the configured
  // or default port.
  core::testing::ScopedEnvVar no_port_{"PORT", std::nullopt};
  const Profile& profile_;
  testing::StandInServer server_;
  core::testing::StepSleeper pause_{1'000'000};
  std::optional<sidecar::Sidecar> sidecar_;
  std::vector<std::string> lines_;
};

TEST(SaveConfig, StepsInTheProfilesOrderUpToTheFirstFailure) {
  struct Case {
    std::string name;
    const Profile* profile;
    bool credentials, broken_claude_json, program_missing;
    std::optional<std::uint16_t> port;
    std::optional<std::string> dir;
    std::string error;  // "" for success; "claude.json" for the parse error of that file
    Json config;
    // With no port stored this is the default 8002, as in the two cases that save a directory
    // alone.
    std::optional<int> client_config_port;
    // Registration follows a saved port: the directory-only cases expect none, even where the
    // restart succeeds.
    bool registered, restarted;
  } cases[] = {
      {"directory alone: no registration", &thinkrel_profile(), true, false, false, std::nullopt, "/srv/knowledge", "",
       {{"server_dir", "/srv/knowledge"}}, 8002, false, true},
      {"port, empty directory", &thinkrel_profile(), true, false, false, 8100, "", "", {{"port", 8100}}, 8100, true,
       true},
      {"port before any credentials", &thinkrel_profile(), false, false, false, 8100, std::nullopt, "",
       {{"port", 8100}}, std::nullopt, true, true},
      {"registration fails: no directory, no restart", &thinkrel_profile(), true, true, false, 8100, "/srv/k",
       "claude.json", {{"port", 8100}}, 8100, false, false},
      {"restart fails after the file changed", &thinkrel_profile(), true, false, true, std::nullopt, "/d",
       "No such file or directory (os error 2)", {{"server_dir", "/d"}}, 8002, false, false},
      {"Neurovel stores its directory before the registration", &neurovel_profile(), true, true, false, 8200, "/data",
       "claude.json", {{"port", 8200}, {"data_dir", "/data"}}, 8200, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(*c.profile);
    if (c.credentials) scene.generate_credentials();
    if (c.broken_claude_json) scene.break_claude_json();
    scene.start_server();
    // The first server is already up, so the missing program is met by the restart, after the
    // directory has been stored.
    if (c.program_missing) scene.remove_server_program();
    auto saved = save_config(scene.settings(), c.port, c.dir);
    if (c.error.empty()) {
      EXPECT_TRUE(saved.has_value()) << saved.error().message();
    } else {
      ASSERT_FALSE(saved.has_value());
      // Just the path in front is fixed; what follows it is the parser's own wording.
      if (c.error == "claude.json") EXPECT_TRUE(saved.error().message().starts_with(scene.claude_json().string() + ": "))
                                        << saved.error().message();
      else EXPECT_EQ(saved.error().message(), c.error);
    }
    EXPECT_EQ(scene.config(), c.config);
    EXPECT_EQ(scene.client_config_port(), c.client_config_port);
    EXPECT_EQ(scene.registered(), c.registered);
    if (c.broken_claude_json) {
      EXPECT_EQ(core::files::read_file(scene.claude_json()).value_or(""), kBrokenClaudeJson);
    }
    // One start from the Scene, plus one if save_config got as far as restarting.
    EXPECT_TRUE(scene.started(c.restarted ? 2u : 1u));
    if (c.restarted && c.port) {
      EXPECT_TRUE(scene.running_with("PORT=" + std::to_string(*c.port)));
    }
  }
}

TEST(RotateCredentials, ANewIdentityReachesTheRestartedServer) {
  Scene scene(thinkrel_profile());
  scene.generate_credentials();
  scene.start_server();
  const std::string first = scene.token();
  std::vector<std::string> tokens = {first};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rotate_credentials(scene.settings()).has_value());
    tokens.push_back(scene.token());
    // The token in the files must also be the one the new process was started with, or clients
    // would be refused.
    EXPECT_TRUE(scene.running_with("THINKREL_BEARER_TOKEN=" + tokens.back()));
  }
  // unique finds only neighbouring duplicates, hence the sort; with three different tokens nothing
  // is left over and the returned range begins at the end.
  std::ranges::sort(tokens);
  EXPECT_EQ(std::ranges::unique(tokens).begin(), tokens.end()) << "every rotation makes a new token";
  EXPECT_TRUE(scene.registered());
  // The first start and two rotations make three.
  EXPECT_TRUE(scene.started(3));
  EXPECT_EQ(std::ranges::count(scene.lines(), "[tls] rotating credentials\xE2\x80\xA6"), 2);
}

// Rotation writes the new credentials, then registers, then restarts. Stopping at the second step
// leaves a new token on disk while the running server still holds the old one.
TEST(RotateCredentials, AFailedRegistrationLeavesTheNewFilesAndTheOldServer) {
  Scene scene(thinkrel_profile());
  scene.generate_credentials();
  scene.break_claude_json();
  scene.start_server();
  // Must be read before the rotation, which replaces the token on disk.
  const std::string old_token = scene.token();
  auto rotated = rotate_credentials(scene.settings());
  ASSERT_FALSE(rotated.has_value());
  EXPECT_TRUE(rotated.error().message().starts_with(scene.claude_json().string() + ": "));
  EXPECT_NE(scene.token(), old_token);
  EXPECT_TRUE(scene.started(1));
  EXPECT_TRUE(scene.running_with("THINKREL_BEARER_TOKEN=" + old_token));
}

}  // namespace
}  // namespace sidecar_kit::settings
