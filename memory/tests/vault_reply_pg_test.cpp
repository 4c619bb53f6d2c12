// A secret read by the real Claude Code through lockmere-mcp stays in the
// agent's conversation. The hub, the vault and Neurovel run as they ship
// (pellmoor, lockmere and neurovel --headless, in a home and private
// namespaces of their own, Neurovel on its own PostgreSQL), each set up
// through its own commands: the hub's Claude Code connection, the vault's
// Claude Code entry and an agent-readable secret, Neurovel's settings
// writer. A stand-in for the Messages API has the model call get_secret.
// The value then is in the tool_result the model is sent, and in no file of
// the suite (the hub's event and audit stores, the vault's, Neurovel's
// database and a backup of it), nor in what /stream, /events/recent and the
// audit trail answer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/crypto/random.hpp"
#include "core/net/client.hpp"
#include "core/net/ws_client.hpp"
#include "core/proc/process.hpp"
#include "core/proc/which.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"
#include "tests/fakes/messages_peer.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::eventually;
using core::testing::RunningApp;
using namespace std::chrono_literals;

constexpr const char* kTool = "mcp__lockmere__get_secret";

// `eventually` with a longer patience, for a PostgreSQL's first start.
bool within(std::chrono::seconds limit, const std::function<bool()>& ready) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;)
    if (eventually(ready)) return true;
  return false;
}

// The files under `root` whose bytes hold `value`.
std::vector<fs::path> files_holding(const fs::path& root, const std::string& value) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.find(value) != std::string::npos) found.push_back(it->path());
  }
  return found;
}

// What a /stream client is sent on connecting: the hub's latest events.
std::string stream_replay(const std::string& cert_pem, const std::string& token) {
  std::mutex mutex;
  std::string frames;
  core::net::WsRequest req{.url = "wss://127.0.0.1:4001/stream", .trust = core::net::Trust::pinned(cert_pem)};
  req.headers.emplace_back("Authorization", "Bearer " + token);
  core::net::WsHandlers handlers;
  handlers.on_message = [&](std::string m) {
    std::lock_guard lock(mutex);
    frames += m + "\n";
  };
  auto ws = core::net::WsClient::connect(std::move(req), std::move(handlers));
  if (!ws) return "<no stream>";
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return frames.find(kTool) != std::string::npos;
  }));
  (*ws)->close();
  std::lock_guard lock(mutex);
  return frames;
}

class VaultReply : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
  }
  void TearDown() override {
    neurovel_.reset();
    (void)postgres::stop();  // the app leaves its PostgreSQL running, as on a SIGTERM
  }

  Json ok(RunningApp& app, const std::string& command, const Json& args = Json::object()) {
    auto reply = app.call(command, args);
    EXPECT_EQ(reply.status, 200) << command << ": " << reply.body.dump();
    return reply.body;
  }

  core::testing::IsolatedEnv env_;
  std::optional<RunningApp> neurovel_;
};

TEST_F(VaultReply, ASecretTheAgentReadsIsInItsToolResultAndInNoStoreOfTheSuite) {
  if (!core::proc::which("node")) GTEST_SKIP() << "node is missing: Claude Code's npm package cannot be installed";
  const fs::path claude = fs::path(CLAUDE_CODE_PEER_DIR) / "node_modules" / ".bin" / "claude";
  ASSERT_TRUE(fs::exists(claude)) << claude << " is missing: run scripts/install-deps.sh";
  const std::string secret = "ghp_" + core::crypto::new_token().value();
  const fs::path home = env_.home(), project = env_.root() / "vault-project";
  fs::create_directories(project);
  ASSERT_TRUE(core::files::write_atomic(
      home / ".claude.json",
      core::json::pretty(Json{{"hasCompletedOnboarding", true},
                              {"projects", {{project.string(), {{"hasTrustDialogAccepted", true}}}}}}),
      0600));

  // The suite, each part set up through its own commands.
  ASSERT_TRUE(testing::install_debian_postgres(postgres::pg_base_dir()));
  ASSERT_TRUE(testing::init_cluster());
  neurovel_.emplace(std::vector<std::string>{NEUROVEL_EXE, "--headless"}, "main", 60s);
  RunningApp hub({PELLMOOR_EXE, "--headless"});
  RunningApp vault({LOCKMERE_EXE, "--headless"});
  ASSERT_TRUE(neurovel_->ready() && hub.ready() && vault.ready());
  ok(hub, "configure_claude_code_conn");
  ASSERT_TRUE(within(60s, [&] { return neurovel_->call("get_health").body.value("database", "") == "reached"; }));
  ok(*neurovel_, "apply_claude_settings");
  ok(vault, "unlock_vault", {{"password", "correct horse"}});
  ok(vault, "add_secret",
     {{"name", "github"}, {"kind", "ApiKey"}, {"fields", {{"token", secret}}}, {"tags", Json::array()},
      {"aiAccessible", true}, {"notes", ""}});
  ok(vault, "configure_mcp_client", {{"clientId", "claude-code"}});

  // The model asks for the secret, then answers once it has the result.
  fakes::MessagesPeer model;
  model.set_reply({.pieces = {fakes::messages_tool_use_stream(kTool, {{"name", "github"}, {"field", "token"}})},
                   .pause_ms = 0},
                  {{"tool_result", {.pieces = {fakes::messages_stream({"The token is read."})}, .pause_ms = 0}}});
  auto ran = core::proc::run({.argv = {claude.string(), "-p", "read the github token", "--allowedTools", kTool},
                              .env_add = {{"ANTHROPIC_BASE_URL", model.base_url()},
                                          {"ANTHROPIC_API_KEY", "sk-ant-test"},
                                          {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"}},
                              .working_dir = project.string(),
                              .time_limit = 180s});
  ASSERT_TRUE(ran) << ran.error().chain();
  EXPECT_TRUE(ran->status.success()) << ran->out << ran->err;
  EXPECT_NE(ran->out.find("The token is read."), std::string::npos) << ran->out << ran->err;

  // The value reached the model in the tool's result.
  bool in_tool_result = false;
  for (const auto& request : model.requests()) {
    auto body = core::json::try_parse(request.body);
    if (!body || !body->contains("messages")) continue;
    for (const auto& message : (*body)["messages"])
      if (message["content"].is_array())
        for (const auto& block : message["content"])
          if (block.value("type", "") == "tool_result" && block.dump().find(secret) != std::string::npos)
            in_tool_result = true;
  }
  EXPECT_TRUE(in_tool_result);

  // The call reached the hub and Neurovel, its answer withheld.
  const auto hub_tls = env_.data_home() / "pellmoor" / "tls";
  const std::string cert_pem = *core::files::read_file(hub_tls / "server.crt");
  auto api = core::net::HttpClient::create(core::net::Trust::pinned(cert_pem));
  ASSERT_TRUE(api);
  auto read_from = [&](const std::string& url, const std::string& token) {
    core::net::HttpRequest req{.url = url};
    req.bearer(token);
    auto r = api->send(req);
    return r ? r->body : std::string("<no answer>");
  };
  const std::string token = *core::files::read_file(hub_tls / "token");
  std::string recent;
  ASSERT_TRUE(within(30s, [&] {
    recent = read_from("https://127.0.0.1:4001/events/recent?limit=1000", token);
    return recent.find(kTool) != std::string::npos;
  })) << recent;
  Json withheld_event;
  for (const auto& event : Json::parse(recent))
    if (event["payload"].value("tool_name", "") == kTool) withheld_event = event["payload"];
  EXPECT_EQ(withheld_event.value("tool_response", Json()), "[vault reply withheld]") << withheld_event;
  EXPECT_EQ(withheld_event["tool_input"], (Json{{"name", "github"}, {"field", "token"}}));
  EXPECT_EQ(recent.find(secret), std::string::npos);
  EXPECT_EQ(stream_replay(cert_pem, token).find(secret), std::string::npos);
  const std::string audit = read_from("https://127.0.0.1:4002/audit/recent?limit=1000",
                                      *core::files::read_file(hub_tls / "audit_token"));
  EXPECT_EQ(audit.find(secret), std::string::npos) << audit;
  const std::string vault_audit = ok(vault, "list_audit_log", {{"limit", 100}}).dump();
  EXPECT_NE(vault_audit.find("mcp_read"), std::string::npos) << vault_audit;
  EXPECT_EQ(vault_audit.find(secret), std::string::npos);

  Json memories;
  ASSERT_TRUE(within(30s, [&] {
    memories = neurovel_->call("get_memories", {{"project", project.filename().string()}}).body;
    return memories.dump().find(kTool) != std::string::npos;
  })) << memories.dump();
  EXPECT_EQ(memories.dump().find(secret), std::string::npos);
  const fs::path backup = env_.root() / "backups" / "neurovel.sql";
  fs::create_directories(backup.parent_path());
  ok(*neurovel_, "export_database", {{"path", backup.string()}});
  const std::string dump = core::files::read_file(backup).value_or("");
  EXPECT_NE(dump.find("[vault reply withheld]"), std::string::npos) << "the backup holds no capture of the call";
  EXPECT_EQ(dump.find(secret), std::string::npos);

  // Nothing of the suite on disk holds it: only Claude Code's own record of
  // its conversation, under ~/.claude, does.
  neurovel_.reset();
  (void)postgres::stop();
  for (const auto& file : files_holding(env_.root(), secret)) {
    const auto inside = fs::relative(file, home / ".claude");
    EXPECT_FALSE(inside.empty() || inside.begin()->string() == "..") << file << " holds the secret";
  }
}

}  // namespace
}  // namespace neurovel
