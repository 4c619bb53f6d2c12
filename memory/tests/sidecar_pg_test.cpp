// Neurovel's server supervised for real: started by the app's sidecar on
// the test's PostgreSQL with the app's own identity and settings, fed by the
// capture hook that the settings writer installs, listed connected by the
// real Claude Code, and brought back after a kill -9.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <mutex>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/net/percent.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/postgres.hpp"
#include "core/testing/process_state.hpp"
#include "core/testing/step_sleeper.hpp"
#include "core/testing/temp_env.hpp"
#include "core/shell/command_table.hpp"
#include "memory/app.hpp"
#include "memory/commands.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "memory/settings_writer.hpp"
#include "memory/sidecar.hpp"
#include "sidecar-kit/api_client.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
namespace tls = sidecar_kit::tls;
using core::json::Json;
using core::testing::eventually;
using namespace std::chrono_literals;

std::map<std::string, std::string> environ_of(pid_t pid) {
  std::map<std::string, std::string> vars;
  auto text = core::files::read_file("/proc/" + std::to_string(pid) + "/environ");
  if (!text) return vars;
  for (std::size_t start = 0, end; (end = text->find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string entry = text->substr(start, end - start);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return vars;
}

class SidecarPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const tls::Environment quiet{.print_line = [](std::string_view) {}};
    ASSERT_TRUE(tls::generate_credentials(profile_, quiet));
    port_ = core::companion::testing::free_port();
    ASSERT_TRUE(sidecar_kit::config::write_config(
        profile_, {{"port", port_},
                   {"database_password", core::testing::kTestDatabasePassword},
                   {"data_dir", (isolated_.home() / "nv-data").string()}}));
    ASSERT_TRUE(tls::write_client_config(profile_, quiet));
    // The test's server is taken for the app's own: its cluster and socket
    // are where the app looks for its own.
    const fs::path server = core::testing::PostgresEnvironment::server().dir();
    fs::create_directories(isolated_.home() / "nv-data");
    fs::create_symlink(server / "data", isolated_.home() / "nv-data" / "postgres_data");
    ASSERT_TRUE(postgres::ensure_socket_dir());
    fs::create_symlink(server / ".s.PGSQL.5432", postgres::socket_dir() / ".s.PGSQL.5432");
    // The hub's own client configuration: the server gets it through pellmoor-auto.crt.
    const fs::path hub_tls = isolated_.data_home() / "pellmoor" / "tls";
    fs::create_directories(hub_tls);
    ASSERT_TRUE(core::files::write_secret_file(
        hub_tls / "client_config.json",
        core::json::compact(Json{{"host", "127.0.0.1"}, {"cert_pem", "HUB PEM\n"}, {"token", "hubtoken"}})));
  }

  void start() {
    auto ctx = sidecar::context(fs::path(NEUROVEL_SERVER_EXE).parent_path());
    ctx.sleeper = &sleeper_;
    ctx.write_error = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      errors_ += line;
    };
    sidecar_.emplace(std::move(ctx));
    ASSERT_TRUE(sidecar_->start());
  }

  bool answers() {
    auto client = sidecar_kit::api::api_client(profile_);
    if (!client) return false;
    auto reply = client->send(sidecar_kit::api::server_request(profile_, "GET", "/stats", 5s));
    return reply && reply->status == 200;
  }

  Json get(const std::string& path) {
    auto answer = sidecar_kit::api::call(profile_, sidecar_kit::api::server_request(profile_, "GET", path, 10s));
    return answer ? Json::parse(answer->dump()) : Json(answer.error().message());
  }

  std::string errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

  const sidecar_kit::Profile& profile_ = config::profile();
  core::testing::IsolatedEnv isolated_;
  std::uint16_t port_ = 0;
  core::testing::StepSleeper sleeper_{100};
  std::mutex mutex_;
  std::string errors_;
  std::optional<sidecar::Sidecar> sidecar_;
};

TEST_F(SidecarPgTest, ServesWithItsSeventeenVariablesAndComesBackAfterKillNine) {
  // A program whose command line names the server's survives the sweep before the start.
  const fs::path decoy = isolated_.root() / "neurovel-server-x";
  fs::copy_file("/bin/sleep", decoy);
  auto decoy_run = core::proc::Process::start({.argv = {decoy.string(), "30"}});
  ASSERT_TRUE(decoy_run);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(eventually([&] { return answers(); })) << errors();
  const pid_t first = *sidecar_->pid();

  const auto env = environ_of(first);
  ASSERT_FALSE(env.empty()) << core::files::read_file("/proc/" + std::to_string(first) + "/environ").error().chain();
  const std::string tls_dir = tls::tls_dir(profile_).string();
  const std::string data = (isolated_.home() / "nv-data").string();
  const std::map<std::string, std::string> expected = {
      {"PYTHONIOENCODING", "utf-8"},
      {"HF_ENDPOINT", "https://huggingface.co"},
      {"NEUROVEL_CLIENT_CONFIG_PATH", tls_dir + "/client_config.json"},
      {"PORT", std::to_string(port_)},
      {"DB_BACKEND", "postgres"},
      {"DATABASE_URL", "postgresql://neurovel:pa%27ss%40w%24rd@/neurovel?host=" +
                           core::net::percent_encode(postgres::socket_dir().string()) + "&port=5432"},
      {"EMBEDDING_BACKEND", "fastembed"},
      {"DATA_DIR", data},
      {"TLS_CERT_FILE", tls_dir + "/server.crt"},
      {"TLS_KEY_FILE", tls_dir + "/server.key"},
      {"NEUROVEL_BEARER_TOKEN", tls::get_token(profile_)},
      {"GRAPHWICK_HOST", ""},
      {"GRAPHWICK_CERT_PATH", ""},
      {"GRAPHWICK_TOKEN", ""},
      {"PELLMOOR_HOST", "127.0.0.1"},
      {"PELLMOOR_CERT_PATH", data + "/pellmoor-auto.crt"},
      {"PELLMOOR_TOKEN", "hubtoken"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(env.contains(name) ? env.at(name) : "<unset>", value) << name;
  EXPECT_EQ(core::files::read_file(data + "/pellmoor-auto.crt").value_or(""), "HUB PEM\n");

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return sidecar_->pid() && *sidecar_->pid() != first && answers(); })) << errors();
  EXPECT_NE(errors().find("[neurovel] server process terminated (exit code: -1)\n"
                          "[neurovel] scheduling auto-restart in 1000ms (attempt #1)\n"),
            std::string::npos)
      << errors();
  EXPECT_TRUE(decoy_run->running());
}

TEST_F(SidecarPgTest, TheInstalledCaptureHookMakesAMemoryAndClaudeCodeListsTheServer) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(eventually([&] { return answers(); })) << errors();
  auto applied = settings_writer::apply({.print_line = [](std::string_view) {}});
  ASSERT_TRUE(applied) << applied.error().chain();

  const Json input = {{"hook_event_name", "PostToolUse"},
                      {"session_id", "sess-capture"},
                      {"cwd", "/w/capture-hook"},
                      {"tool_name", "Edit"},
                      {"tool_input", {{"file_path", "/w/capture-hook/a.cpp"}, {"new_string", "x"}}},
                      {"tool_response", {{"success", true}}}};
  const fs::path hook = isolated_.home() / ".claude" / "hooks" / "capture.sh";
  // The hook runs as Claude Code runs it: its command line through a shell.
  auto settings = Json::parse(*core::files::read_file(*applied));
  const std::string command = settings["hooks"]["PostToolUse"][0]["hooks"][0]["command"];
  auto ran = core::proc::run({.argv = {"/bin/sh", "-c", command},
                              .input = core::proc::Input::text,
                              .input_text = core::json::compact(input),
                              .time_limit = 30s});
  ASSERT_TRUE(ran);
  EXPECT_TRUE(ran->status.success()) << ran->err;
  ASSERT_TRUE(eventually([&] { return get("/memories?project=capture-hook&limit=5&offset=0")["items"].size() == 1; }))
      << get("/memories?project=capture-hook&limit=5&offset=0").dump() << errors();

  if (!core::proc::which("node")) GTEST_SKIP() << "node is missing: Claude Code's npm package cannot be installed";
  const fs::path claude = fs::path(CLAUDE_CODE_PEER_DIR) / "node_modules" / ".bin" / "claude";
  ASSERT_TRUE(fs::exists(claude)) << claude << " is missing: run scripts/install-deps.sh";
  auto listed = core::proc::run(
      {.argv = {claude.string(), "mcp", "list"}, .working_dir = isolated_.home().string(), .time_limit = 60s});
  ASSERT_TRUE(listed);
  const std::string expected = "neurovel: /usr/bin/python3 " + sidecar_kit::mcp_config::proxy_path(profile_).string() +
                               " - \xE2\x9C\x94 Connected";
  EXPECT_NE(listed->out.find(expected), std::string::npos) << listed->out << listed->err;
}

TEST_F(SidecarPgTest, CommandsThatChangeWhatTheServerIsGivenRestartItWithIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(eventually([&] { return answers(); })) << errors();
  App app{profile_, *sidecar_};
  core::shell::CommandRegistry registry;
  ASSERT_TRUE(register_commands(registry, app));
  auto run = [&](const std::string& name, Json args = Json::object()) {
    auto result = registry.find(name)->run(core::shell::Args(name, std::move(args)));
    return result ? core::json::compact(*result) : "error: " + result.error();
  };
  auto server_env = [&](const std::string& name) {
    auto env = environ_of(*sidecar_->pid());
    return env.contains(name) ? env.at(name) : "<unset>";
  };

  pid_t before = *sidecar_->pid();
  EXPECT_EQ(run("restart_server"), "null");
  EXPECT_NE(*sidecar_->pid(), before);

  EXPECT_EQ(run("save_hf_endpoint", {{"endpoint", "https://mirror.test"}}), "null");
  EXPECT_EQ(server_env("HF_ENDPOINT"), "https://mirror.test");
  EXPECT_EQ(run("save_hf_endpoint", {{"endpoint", ""}}), "null");
  EXPECT_EQ(server_env("HF_ENDPOINT"), "https://huggingface.co");
  EXPECT_FALSE(sidecar_kit::config::load_config_file(profile_).contains("hf_endpoint"));

  const std::string old_token = tls::get_token(profile_);
  EXPECT_EQ(run("rotate_credentials"), "null");
  EXPECT_NE(tls::get_token(profile_), old_token);
  EXPECT_EQ(server_env("NEUROVEL_BEARER_TOKEN"), tls::get_token(profile_));
  EXPECT_TRUE(fs::exists(sidecar_kit::mcp_config::proxy_path(profile_)));
  ASSERT_TRUE(eventually([&] { return answers(); })) << errors();  // with the new certificate and token

  // A folder that holds the cluster already: the app serves from it, and
  // nothing is moved.
  fs::create_directories(isolated_.home() / "moved-data");
  fs::create_symlink(core::testing::PostgresEnvironment::server().dir() / "data",
                     isolated_.home() / "moved-data" / "postgres_data");
  const std::uint16_t moved = core::companion::testing::free_port();
  EXPECT_EQ(run("save_config", {{"port", moved}, {"dataDir", (isolated_.home() / "moved-data").string()}}), "null");
  EXPECT_EQ(server_env("PORT"), std::to_string(moved));
  EXPECT_EQ(server_env("DATA_DIR"), (isolated_.home() / "moved-data").string());
  auto client_config = Json::parse(*core::files::read_file(tls::client_config_path(profile_)));
  EXPECT_EQ(client_config["ports"]["api"], moved);
  ASSERT_TRUE(eventually([&] { return answers(); })) << errors();
}

}  // namespace
}  // namespace neurovel
