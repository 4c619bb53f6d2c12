// The memory server with the PELLMOOR_* hub link, against the real pellmoor
// in the test's own namespaces: it registers its client configuration at
// start and posts one event per write, with "Neurovel" as the source.

#include <gtest/gtest.h>

#include <set>

#include "core/base/files.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pellmoor_hub.hpp"
#include "core/testing/temp_env.hpp"
#include "memory-server/tests/memory_server.hpp"

namespace {

using core::json::Json;
using core::testing::eventually;
using neurovel::testing::MemoryServer;

class HubLink : public ::testing::Test {
 protected:
  // An ASSERT inside a called function ends only that function, so the wrapper passes a fatal
  // failure of start() on to SetUp; GoogleTest then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(hub_.start(cert_file_)); }

  // Looks in the hub's own database file for the source's row. A database that can't be opened
  // yet, a failed query and a missing row all give false, so this can be polled.
  bool registered() const {
    auto db = core::sqlite::Database::open(env_.data_home() / "pellmoor" / "gwk_events.db",
                                           core::sqlite::OpenMode::read_only);
    if (!db) return false;
    auto row = db->first_row([](const core::sqlite::Statement& s) { return s.column_text(0); },
                             "SELECT app FROM registered_agents WHERE app = ?1", std::string("Neurovel"));
    return row && *row;
  }

  // The order matters: cert_file_ is built from env_.root(), and members are destroyed in reverse,
  // so hub_ goes before the environment it runs in.
  core::testing::IsolatedEnv env_;
  std::filesystem::path cert_file_ = env_.root() / "pellmoor.crt";
  core::testing::PellmoorHub hub_;
};

TEST_F(HubLink, RegistersAtStartAndReportsEachWrite) {
  const auto client_config = env_.root() / "client_config.json";
  core::json::OrderedJson config = {{"app", "Neurovel"}, {"cert_pem", "c"},  {"host", "127.0.0.1"},
                                    {"note", "n"},       {"ports", {{"api", 8076}}}, {"schema_version", 1},
                                    {"token", "t"}};
  // Written before the server is constructed, since registration happens at its start.
  ASSERT_TRUE(core::files::write_secret_file(client_config, core::json::compact(config)));
  MemoryServer s({{"PELLMOOR_HOST", "localhost"},
                  {"PELLMOOR_CERT_PATH", cert_file_.string()},
                  {"PELLMOOR_TOKEN", hub_.token},
                  {"NEUROVEL_CLIENT_CONFIG_PATH", client_config.string()}});
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(eventually([&] { return registered(); }));

  std::string id = s.tool("add_memory", {{"content", "reported"}, {"project", "hub"}}).body["id"];
  ASSERT_EQ(s.call("POST", "/specs", Json{{"title", "T"}, {"project", "hub"}}).status, 201);
  ASSERT_EQ(s.call("POST", "/capture", Json{{"tool_name", "Read"}, {"cwd", "/hub"}}).status, 200);
  ASSERT_EQ(s.call("DELETE", "/memories/" + id).status, 200);
  ASSERT_EQ(s.call("GET", "/memories").status, 200);  // reads report nothing

  // The four writes make four events: add_memory and the capture give one MemoryAdded apiece, the
  // spec SpecCreated and the delete MemoryDeleted.
  ASSERT_TRUE(eventually([&] { return hub_.recent("Neurovel").size() == 4; })) << hub_.recent("Neurovel").dump();
  // A multiset keeps both MemoryAdded entries and leaves the order of arrival out of the
  // comparison.
  std::multiset<std::string> types;
  for (const auto& e : hub_.recent("Neurovel")) types.insert(e["hook_event_type"].get<std::string>());
  EXPECT_EQ(types, (std::multiset<std::string>{"MemoryAdded", "MemoryAdded", "MemoryDeleted", "SpecCreated"}));
}

}  // namespace
