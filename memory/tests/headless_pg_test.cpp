// neurovel --headless as it ships beside neurovel-server, on a home of its
// own with Debian's PostgreSQL laid out as the app's installation and a
// fresh cluster: its start-up runs that PostgreSQL, makes the memory
// database and starts the memory server, and the page's commands reach the
// real server through the bridge. One program for the whole executable.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/running_app.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/profile.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel::testing {
namespace {

using core::json::Json;
using core::testing::eventually;
using namespace std::chrono_literals;

using RunningNeurovel = core::testing::RunningApp;

// One app process and one home serve the whole suite. SetUpTestSuite builds them into the static
// members, the tests send the page's commands through app().call, and capture goes round the
// bridge to the memory server itself over HTTPS. What a test leaves behind stays for those after
// it, so specs and captures go under project names of their own. The final test ends the process,
// so the order of definition matters: a test placed after it would have no app to call.
class Headless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Entered before anything is started, because the app and its PostgreSQL inherit the
    // namespaces from this process, and capture must reach the server's localhost port from the
    // same network.
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
    // The home exists before pg_base_dir is asked for, so that the installation and the cluster
    // land in it and not in the real user's data. The suite owns this raw pointer and the app's
    // until TearDownTestSuite.
    env_ = new core::testing::IsolatedEnv;
    ASSERT_TRUE(install_debian_postgres(postgres::pg_base_dir()));
    // The cluster is initialised here but not started, and it holds no memory database yet, which
    // leaves both steps for the app's start-up to do and to report.
    auto cluster = init_cluster();
    ASSERT_TRUE(cluster) << cluster.error().message();
    app_ = new RunningNeurovel({NEUROVEL_EXE, "--headless"}, "main", 60s);
    ASSERT_TRUE(app_->ready());
  }
  static void TearDownTestSuite() {
    // The app goes while its home still exists. If the set-up stopped early the pointer is null,
    // and deleting null does nothing.
    delete app_;
    app_ = nullptr;
    // The app leaves its PostgreSQL running, as on a SIGTERM; stop it
    // before its files go.
    (void)postgres::stop();
    delete env_;
  }

  // The memory server's /capture, reached as the hook reaches it.
  static void capture(const Json& call) {
    // ASSERT_* needs a void function and returns from this one alone, so after a failed capture
    // the calling test runs on and fails again where it waits for the stored item.
    const auto& profile = sidecar_kit::neurovel_profile();
    auto pem = core::files::read_file(sidecar_kit::tls::cert_path(profile));
    ASSERT_TRUE(pem);
    // The certificate file is the client's only trust, so no system root is involved. It is read
    // at each call, as the port and the token are, and so follows a change of identity.
    auto client = core::net::HttpClient::create(core::net::Trust::pinned(*pem));
    ASSERT_TRUE(client);
    core::net::HttpRequest req{.method = "POST",
                               .url = "https://localhost:" +
                                      std::to_string(sidecar_kit::config::get_port(profile)) + "/capture"};
    req.json(call);
    req.bearer(sidecar_kit::tls::get_token(profile));
    req.timeout = 10s;
    auto answer = client->send(req);
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->status, 200) << answer->body;
  }

  RunningNeurovel& app() { return *app_; }

  static core::testing::IsolatedEnv* env_;
  static RunningNeurovel* app_;
};

core::testing::IsolatedEnv* Headless::env_ = nullptr;
RunningNeurovel* Headless::app_ = nullptr;

TEST_F(Headless, StartsItsOwnPostgresMakesTheDatabaseAndServes) {
  // The app can be ready before the database is reached, so this polls. Only afterwards are the
  // output lines read, when the start-up's messages have been printed.
  ASSERT_TRUE(eventually([&] { return app().call("get_health").body.value("database", "") == "reached"; }))
      << app().call("get_health").body.dump();
  const auto& lines = app().lines();
  // Gives the index of the line equal to the text, or the number of lines when there is none, so a
  // missing message sorts after all those present.
  const auto at = [&](const std::string& text) {
    return std::ranges::find(lines, text) - lines.begin();
  };
  const auto end = static_cast<long>(lines.size());
  EXPECT_LT(at("[postgres] Starting Postgres..."), at("[postgres] Postgres is up on port 5432"));
  EXPECT_LT(at("[postgres] Postgres is up on port 5432"), at("[postgres] Running first-run database bootstrap..."));
  EXPECT_LT(at("[postgres] Running first-run database bootstrap..."), at("[postgres] Bootstrap complete"));
  // The comparisons above cannot notice that the last message is missing. With 10 lines and the
  // bootstrap message at 7, an absent "Bootstrap complete" gives 10, and 7 < 10 still holds; here
  // 10 < 10 fails.
  EXPECT_LT(at("[postgres] Bootstrap complete"), end);
  // The spaces and the colon pick out the form the start-up gives its failures, such as
  // "[postgres] start error: ".
  for (const auto& line : lines) EXPECT_FALSE(line.find(" error: ") != std::string::npos) << line;
}

// Built with the shell's own text function, so the comparison follows the wording the bridge uses
// for an unknown name.
Json not_found(const std::string& name) { return {{"error", core::shell::not_found_text(name)}}; }

// Every name reaches a command: those that change nothing, or that fail
// decoding on an empty object, answer anything but "not found".
TEST_F(Headless, EveryNameIsHandledThroughTheBridge) {
  // No arguments are passed, so the saving and creating commands fail on decoding and change
  // nothing. Commands that restart the server or open the browser even without arguments are left
  // to the tests below.
  for (const char* name :
       {"get_health", "get_config", "save_config", "get_server_info", "get_client_config_path", "get_hf_endpoint",
        "save_hf_endpoint", "write_claude_md", "get_default_backup_path", "export_database", "import_database",
        "get_memories", "delete_memory", "get_stats", "get_projects", "get_project_facts", "get_embedding_status",
        "get_pipeline_status", "get_specs", "get_spec", "create_spec", "update_spec_status_cmd", "add_task",
        "complete_task_cmd", "get_pellmoor_config", "save_pellmoor_config", "check_pellmoor_health",
        "get_graphwick_config", "save_graphwick_config", "check_graphwick_health"}) {
    auto reply = app().call(name);
    // The body is compared and not the status, because a decoding error is a good answer here: it
    // shows that the name was found.
    EXPECT_NE(reply.body, not_found(name)) << name;
    EXPECT_NE(reply.status, 0) << name;
  }
  // The counter-check: a misspelt name does give this body, so the inequality in the loop can
  // fail.
  EXPECT_EQ(app().call("get_memorys").body, not_found("get_memorys"));
}

TEST_F(Headless, SpecsAndTasksReachTheServer) {
  auto spec = app().call("create_spec", {{"title", "Bridge spec"}, {"description", ""}, {"project", "bridge p"},
                                         {"specType", "feature"}});
  ASSERT_EQ(spec.status, 200) << spec.body.dump();
  // A missing hash_id becomes an empty string, which the next line stops on before the later calls
  // use it as an identifier.
  const std::string hash = spec.body.value("hash_id", "");
  ASSERT_FALSE(hash.empty()) << spec.body.dump();
  auto first = app().call("add_task", {{"specId", hash}, {"title", "first"}, {"description", ""}, {"priority", 2},
                                       {"blocks", Json::array()}});
  const std::string t1 = first.body.value("hash_id", "");
  ASSERT_FALSE(t1.empty()) << first.body.dump();
  // The blocks list holds the first task's identifier, where the first task sent an empty one, so
  // both shapes pass through the bridge.
  auto second = app().call("add_task", {{"specId", hash}, {"title", "second"}, {"description", "d"},
                                        {"priority", 1}, {"blocks", {t1}}});
  ASSERT_FALSE(second.body.value("hash_id", "").empty()) << second.body.dump();
  EXPECT_EQ(app().call("complete_task_cmd", {{"taskId", t1}, {"notes", "done"}}).body.value("status", ""), "complete");
  EXPECT_EQ(app().call("update_spec_status_cmd", {{"specId", hash}, {"status", "active"}}).body.value("status", ""),
            "active");

  auto got = app().call("get_spec", {{"specId", hash}}).body;
  // The first task is complete by now and still counts: completing a task does not take it out of
  // its spec.
  ASSERT_EQ(got["tasks"].size(), 2u) << got.dump();
  // The spec was made active above, so "all" finds 1 and "draft" finds 0. The space in the
  // project's name has to survive the way to the server too.
  EXPECT_EQ(app().call("get_specs", {{"project", "bridge p"}, {"status", "all"}}).body["specs"].size(), 1u);
  EXPECT_EQ(app().call("get_specs", {{"project", "bridge p"}, {"status", "draft"}}).body["specs"].size(), 0u);
  // An unknown identifier: the server's JSON error is the answer, not an error.
  auto unknown = app().call("get_spec", {{"specId", "ffffffff"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_TRUE(unknown.body.contains("error")) << unknown.body.dump();
}

TEST_F(Headless, CapturedToolCallsAreListedSearchedAndDeleted) {
  // The project is taken from the last part of cwd, so "/w/bridge-mem" is listed as "bridge-mem".
  capture({{"tool_name", "Edit"},
           {"tool_input", {{"file_path", "/w/bridge-mem/a.cpp"}, {"new_string", "x"}}},
           {"cwd", "/w/bridge-mem"}});
  capture({{"tool_name", "Bash"}, {"tool_input", {{"command", "make"}}}, {"cwd", "/w/bridge-mem"}});
  Json listed;
  // Polled, since a capture may be answered before it can be listed. The last answer stays in
  // listed, for the failure message and for the identifier taken from it below.
  ASSERT_TRUE(eventually([&] {
    listed = app().call("get_memories", {{"project", "bridge-mem"}}).body;
    return listed.value("total", 0) == 2;
  })) << listed.dump();
  // Of the two captures only the Edit call is of type file_edit; the Bash call is filtered out.
  EXPECT_EQ(app().call("get_memories", {{"project", "bridge-mem"}, {"memoryType", "file_edit"}}).body["items"].size(),
            1u);
  EXPECT_EQ(app().call("get_memories", {{"project", "bridge-mem"}, {"limit", 1}, {"offset", 1}}).body["items"].size(),
            1u);
  auto projects = app().call("get_projects").body["projects"];
  EXPECT_NE(std::ranges::find(projects, Json("bridge-mem")), projects.end()) << projects.dump();
  // The statistics take no project, so this is a lower bound: captures from elsewhere may be
  // counted with these two.
  EXPECT_GE(app().call("get_stats").body.value("total_chunks", 0), 2);
  EXPECT_TRUE(app().call("get_project_facts", {{"project", "bridge-mem"}}).body.is_string());
  EXPECT_TRUE(app().call("get_pipeline_status").body.contains("pending_bronze"));
  EXPECT_TRUE(app().call("get_embedding_status").body.contains("downloaded"));

  const std::string id = listed["items"][0]["id"];
  // The reply is not looked at; the total falling from 2 to 1 is the proof.
  app().call("delete_memory", {{"id", id}});
  EXPECT_EQ(app().call("get_memories", {{"project", "bridge-mem"}}).body.value("total", 0), 1);
}

TEST_F(Headless, TheMemoryBrowserOpensOnceAndIsShownAfterwards) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(app().call("open_memory_browser").body, Json(nullptr)) << i;
  const auto opened = [](const std::string& l) { return l.starts_with("ui memories-browser http"); };
  // The lines go back to the start of the app, so this count holds only while no other test opens
  // the browser.
  EXPECT_EQ(std::ranges::count_if(app().lines(), opened), 1);
}

// Last, since they restart the server: the commands that change what it is
// given, each followed by a server that serves again; a rotation gives a new
// identity, which the next request trusts. Then SIGTERM ends the app.
TEST_F(Headless, ZRestartingCommandsBringTheServerBack) {
  // Asked after each command, so that the next one meets a server that has come back and not one
  // still starting.
  const auto served = [&] { return app().call("get_health").body.value("database", "") == "reached"; };
  const Json before = app().call("get_server_info").body["token_preview"];
  for (const char* name : {"restart_server", "rotate_credentials", "clear_pellmoor_config", "clear_graphwick_config"}) {
    EXPECT_EQ(app().call(name).body, Json(nullptr)) << name;
    EXPECT_TRUE(eventually(served)) << name;
  }
  // A preview shows the start of the token, so a different one means that rotate_credentials
  // really replaced the token.
  EXPECT_NE(app().call("get_server_info").body["token_preview"], before);
  EXPECT_TRUE(app().call("get_stats").body.contains("total_chunks"));
  EXPECT_TRUE(app().call("apply_claude_settings").body.is_string());
  EXPECT_TRUE(app().call("download_embedding_model").body.is_object());
  app().signal(SIGTERM);
  // Exit code 0 shows that the app handled SIGTERM and ended by itself; death by the signal would
  // not give it.
  EXPECT_EQ(app().wait(20s), 0);
}

}  // namespace
}  // namespace neurovel::testing
