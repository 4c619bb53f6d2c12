// The memory server with the PELLMOOR_* hub link, against the real pellmoor
// in the test's own namespaces: it registers its client configuration at
// start and posts one event per write, with "Neurovel" as the source.

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/proc/process.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using core::testing::eventually;
using neurovel::testing::MemoryServer;

class HubLink : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = core::proc::Process::start(
        {.argv = {PELLMOOR_EXE, "--headless"}, .out = core::proc::Output::discard, .err = core::proc::Output::discard});
    ASSERT_TRUE(started) << started.error().chain();
    hub_.emplace(std::move(*started));
    const auto config = *core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json";
    ASSERT_TRUE(eventually([&] {
      auto text = core::files::read_file(config);
      auto doc = text ? core::json::try_parse(*text) : std::nullopt;
      if (!doc || !doc->is_object() || doc->value("cert_pem", "").empty()) return false;
      hub_cert_ = (*doc)["cert_pem"];
      hub_token_ = (*doc)["token"];
      return true;
    })) << "the hub wrote no client configuration";
    ASSERT_TRUE(core::files::write_atomic(cert_file_, hub_cert_, 0644));
    api_.emplace(*core::net::HttpClient::create(core::net::Trust::pinned(hub_cert_)));
    ASSERT_TRUE(eventually([&] {
      auto r = api_->send({.url = "https://127.0.0.1:4001/health"});
      return r && r->ok();
    })) << "the hub's events API never answered";
  }
  void TearDown() override {
    if (hub_) {
      (void)hub_->signal(SIGTERM);
      hub_->wait(std::chrono::seconds(10));
    }
  }

  Json recent() const {
    core::net::HttpRequest req{.url = "https://127.0.0.1:4001/events/recent?limit=100&source_app=Neurovel"};
    req.bearer(hub_token_);
    auto r = api_->send(req);
    auto body = r && r->ok() ? r->json() : core::fail("no answer");
    return body ? *body : Json::array();
  }

  bool registered() const {
    auto db = core::sqlite::Database::open(env_.data_home() / "pellmoor" / "gwk_events.db",
                                           core::sqlite::OpenMode::read_only);
    if (!db) return false;
    auto row = db->first_row([](const core::sqlite::Statement& s) { return s.column_text(0); },
                             "SELECT app FROM registered_agents WHERE app = ?1", std::string("Neurovel"));
    return row && *row;
  }

  core::testing::IsolatedEnv env_;
  std::filesystem::path cert_file_ = env_.root() / "pellmoor.crt";
  std::string hub_cert_, hub_token_;
  std::optional<core::net::HttpClient> api_;

 private:
  std::optional<core::proc::Process> hub_;
};

TEST_F(HubLink, RegistersAtStartAndReportsEachWrite) {
  const auto client_config = env_.root() / "client_config.json";
  core::json::OrderedJson config = {{"app", "Neurovel"}, {"cert_pem", "c"},  {"host", "127.0.0.1"},
                                    {"note", "n"},       {"ports", {{"api", 8076}}}, {"schema_version", 1},
                                    {"token", "t"}};
  ASSERT_TRUE(core::files::write_secret_file(client_config, core::json::compact(config)));
  MemoryServer s({{"PELLMOOR_HOST", "localhost"},
                  {"PELLMOOR_CERT_PATH", cert_file_.string()},
                  {"PELLMOOR_TOKEN", hub_token_},
                  {"NEUROVEL_CLIENT_CONFIG_PATH", client_config.string()}});
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(eventually([&] { return registered(); }));

  std::string id = s.tool("add_memory", {{"content", "reported"}, {"project", "hub"}}).body["id"];
  ASSERT_EQ(s.call("POST", "/specs", Json{{"title", "T"}, {"project", "hub"}}).status, 201);
  ASSERT_EQ(s.call("POST", "/capture", Json{{"tool_name", "Read"}, {"cwd", "/hub"}}).status, 200);
  ASSERT_EQ(s.call("DELETE", "/memories/" + id).status, 200);
  ASSERT_EQ(s.call("GET", "/memories").status, 200);  // reads report nothing

  ASSERT_TRUE(eventually([&] { return recent().size() == 4; })) << recent().dump();
  std::multiset<std::string> types;
  for (const auto& e : recent()) types.insert(e["hook_event_type"].get<std::string>());
  EXPECT_EQ(types, (std::multiset<std::string>{"MemoryAdded", "MemoryAdded", "MemoryDeleted", "SpecCreated"}));
}

}  // namespace
