// thinkrel-server killed with SIGKILL while uploads arrive: every upload it
// answered is there after the restart.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/testing/eventually.hpp"
#include "core/testing/private_network.hpp"
#include "knowledge-server/tests/knowledge_server.hpp"

namespace thinkrel::knowledge::testing {
namespace {

TEST(KnowledgeServerCrash, NoAnsweredUploadIsLostToAKill) {
  KnowledgeServer server;
  ASSERT_TRUE(server.started());
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  // Runs on across the rounds so that no two uploads have the same text; the store does not add a
  // text its project already has.
  std::atomic<int> next{0};
  for (int round = 0; round < 20; ++round) {
    // Read without the lock because no uploader is running yet: the previous round's were joined.
    const std::size_t before = acknowledged.size();
    std::atomic<bool> stop{false};
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 3; ++t)
      uploaders.emplace_back([&] {
        while (!stop) {
          const int n = next++;
          auto a = server.upload("n" + std::to_string(n) + ".md", "# N" + std::to_string(n) + "\nnumber " + std::to_string(n));
          // An upload cut off by the kill has status 0 and a null body, so the status is tested
          // before the body is looked into.
          if (a.status == 200 && a.body.value("imported", false)) {
            std::lock_guard lock(mutex);
            acknowledged.push_back(a.body["id"]);
          }
        }
      });
    // Killed once a few have been answered, while the others are on their way.
    EXPECT_TRUE(core::testing::eventually([&] {
      std::lock_guard lock(mutex);
      return acknowledged.size() >= before + 4;
    }));
    // The kill comes before stop is set, so that uploads are still under way when it strikes.
    server.server().kill();
    stop = true;
    for (auto& u : uploaders) u.join();
    ASSERT_TRUE(server.server().start()) << "round " << round;
  }
  // Twenty rounds with at least 4 new acknowledgements each make 80.
  ASSERT_GE(acknowledged.size(), 80u);
  const auto health = server.get("/health");
  // There may be more documents than acknowledgements: an upload can be committed and the server
  // killed before its answer arrives.
  EXPECT_GE(health.body["documents"].get<std::size_t>(), acknowledged.size());
  for (const auto& id : acknowledged) EXPECT_EQ(server.get("/api/documents/" + id).status, 200) << id;
}

}  // namespace
}  // namespace thinkrel::knowledge::testing
