// thinkrel-server with the PELLMOOR_* hub link, against the real pellmoor in
// the test's own namespaces: it registers its client configuration at start
// and posts one event per write, with "Thinkrel" as the source.
#include <gtest/gtest.h>

#include <set>

#include "core/sqlite/database.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/pellmoor_hub.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge-server/tests/knowledge_server.hpp"

namespace thinkrel::knowledge::testing {
namespace {

using core::testing::eventually;

// The hub starts first because the server needs its token and certificate from the beginning. The
// test then makes three writes, an upload, an inbox import and a deletion, and expects one event
// for each.
TEST(KnowledgeServerHub, RegistersAtStartAndReportsEachWrite) {
  core::testing::IsolatedEnv env;
  const auto cert_file = env.root() / "pellmoor.crt";
  core::testing::PellmoorHub hub;
  // A fatal assertion inside start would leave only start itself; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(hub.start(cert_file));
  const auto client_config = env.root() / "client_config.json";
  // Written before the server starts, since the configuration is registered at start.
  ASSERT_TRUE(core::files::write_secret_file(
      client_config, core::json::compact(core::json::OrderedJson{{"app", "Thinkrel"}, {"cert_pem", "c"},
                                                                 {"host", "127.0.0.1"}, {"note", "n"},
                                                                 {"ports", {{"api", 8002}}}, {"schema_version", 1},
                                                                 {"token", "t"}})));
  KnowledgeServer server({{"PELLMOOR_HOST", "localhost"},
                          {"PELLMOOR_CERT_PATH", cert_file.string()},
                          {"PELLMOOR_TOKEN", hub.token},
                          {"THINKREL_CLIENT_CONFIG_PATH", client_config.string()}});
  ASSERT_TRUE(server.started());
  // Registration is not complete when the constructor returns, so the hub's own database is
  // polled. A file that cannot be opened yet or a failed query counts as "not yet" and is tried
  // again.
  EXPECT_TRUE(eventually([&] {
    auto db = core::sqlite::Database::open(env.data_home() / "pellmoor" / "gwk_events.db",
                                           core::sqlite::OpenMode::read_only);
    if (!db) return false;
    auto row = db->first_row(core::sqlite::only_text, "SELECT app FROM registered_agents WHERE app = ?1",
                             std::string("Thinkrel"));
    // The first test is for a query that failed, the second for one that found no row.
    return row && *row;
  }));

  const std::string id = server.upload("h.md", "# Hub\nreported\n").body["id"];
  ASSERT_TRUE(core::files::write_atomic(server.inbox() / "in.md", "inbox text\n", 0644));
  // Two documents are the upload and the inbox file. Waiting here ensures the import has happened
  // before the deletion brings the count down again.
  ASSERT_TRUE(eventually([&] { return server.get("/health").body["documents"] == 2; }));
  ASSERT_EQ(server.send("DELETE", "/api/documents/" + id).status, 200);
  ASSERT_EQ(server.get("/api/search?q=inbox").status, 200);  // reads report nothing

  // Events arrive some time after the writes, hence the wait. The count must be exactly 3, so an
  // event for the search above would make a fourth and fail it.
  ASSERT_TRUE(eventually([&] { return hub.recent("Thinkrel").size() == 3; })) << hub.recent("Thinkrel").dump();
  // A multiset ignores the order of arrival but still tells a repeated type from a single one.
  std::multiset<std::string> types;
  for (const auto& e : hub.recent("Thinkrel")) types.insert(e["hook_event_type"].get<std::string>());
  EXPECT_EQ(types, (std::multiset<std::string>{"DocumentDeleted", "DocumentUploaded", "InboxImport"}));
}

}  // namespace
}  // namespace thinkrel::knowledge::testing
