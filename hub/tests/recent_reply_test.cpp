// The /events/recent body: the bytes it always had, and its byte budget.

#include "hub/server/recent_reply.hpp"

#include <gtest/gtest.h>

#include "core/testing/temp_env.hpp"
#include "hub/server/routes.hpp"
#include "hub/server/stored_json.hpp"
#include "memory_probe.hpp"

namespace pellmoor::server {
namespace {

using core::json::Json;
using routes::recent_events_json;

class RecentReply : public ::testing::Test {
 protected:
  std::int64_t add(std::string app, Json payload) {
    HookEvent e{.source_app = std::move(app), .session_id = "s", .hook_event_type = "t",
                .payload = std::move(payload), .timestamp = 5};
    auto id = store->insert(e);
    EXPECT_TRUE(id);
    return id.value_or(0);
  }
  // The reply as the store's parsed records would have made it.
  std::string listed_whole(const std::optional<std::string>& app, std::int64_t limit) {
    Json list = Json::array();
    auto walked = store->each_recent(app, limit, [&](StoredEvent&& e) {
      e.event.payload = parse_stored_json(e.payload);
      list.insert(list.begin(), to_json(e.event));
      return true;
    });
    EXPECT_TRUE(walked);
    return core::json::compact(list);
  }
  std::string body(const std::optional<std::string>& app, std::int64_t limit, std::size_t budget) {
    auto got = recent_events_json(*store, app, limit, budget);
    EXPECT_TRUE(got) << (got ? "" : got.error().chain());
    return got.value_or("");
  }

  core::testing::TempDir dir;
  std::shared_ptr<EventStore> store = EventStore::open(dir.path()).value();
};

TEST_F(RecentReply, SameBytesAsTheParsedRecords) {
  EXPECT_EQ(body(std::nullopt, 300, routes::kRecentReplyBudget), "[]");
  add("a", Json{{"z", 1}, {"a", {true, nullptr, 1.5, "\u00e9"}}});
  add("b", "text");
  add("a", Json::array());
  HookEvent tagged{.source_app = "a", .session_id = "", .hook_event_type = "x", .payload = nullptr,
                   .timestamp = 1, .model_name = "m", .agent_id = "i", .agent_type = "t"};
  ASSERT_TRUE(store->insert(tagged));
  for (const std::optional<std::string>& app : {std::optional<std::string>(), std::optional<std::string>("a")}) {
    for (std::int64_t limit : {0, 2, 300}) {
      SCOPED_TRACE(app.value_or("(all)") + " limit " + std::to_string(limit));
      EXPECT_EQ(body(app, limit, routes::kRecentReplyBudget), listed_whole(app, limit));
    }
  }
}

// Rows past the budget are left out from the oldest end, as for a smaller limit.
TEST_F(RecentReply, KeepsTheNewestRowsThatFitTheBudget) {
  for (int i = 1; i <= 4; ++i) add(i % 2 ? "odd" : "evn", std::string(100, 'x'));  // rows of one size
  const std::string all = body(std::nullopt, 300, routes::kRecentReplyBudget);
  const std::size_t row = (all.size() - 2 - 3) / 4;  // four rows of one size, three commas, two brackets
  ASSERT_EQ(all.size(), 4 * row + 3 + 2);

  struct Case {
    std::optional<std::string> app;
    std::int64_t limit;
    std::size_t budget;
    std::int64_t rows;  // the newest that fit
    std::string warning;
  } cases[] = {
      {std::nullopt, 300, all.size(), 4, ""},
      {std::nullopt, 300, all.size() - 1, 3, "left out 1 older events"},
      {std::nullopt, 300, 2 + row, 1, "left out 3 older events"},
      {std::nullopt, 300, 1 + row, 0, "left out 4 older events"},
      {std::nullopt, 2, 2 + row, 1, "left out 1 older events"},  // of the two asked for
      {std::nullopt, 300, 2, 0, "left out 4 older events"},
      {"odd", 300, 2 + row + 1 + row, 2, ""},
      {"odd", 300, 2 + row, 1, "left out 1 older events"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app.value_or("(all)") + " limit " + std::to_string(c.limit) + " budget " +
                 std::to_string(c.budget));
    ::testing::internal::CaptureStderr();
    const std::string got = body(c.app, c.limit, c.budget);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, listed_whole(c.app, c.rows));
    EXPECT_LE(got.size(), c.budget);
    if (c.warning.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(log, "recent events: the reply keeps to " + std::to_string(c.budget) + " bytes \u2014 " + c.warning +
                         "\n");
    }
  }
}

// Twenty events of 2 MB each: read whole and parsed, they took about 450 MB;
// written from their text, the peak stays near the reply's own size.
TEST_F(RecentReply, MemoryStaysNearTheReplySize) {
  {
    HookEvent big{.source_app = "a", .session_id = "", .hook_event_type = "t",
                  .payload = Json(std::vector<int>(1'000'000, 0)), .timestamp = 1};
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store->insert(big));
  }
  constexpr std::size_t kBudget = 16 * testing::kMiB;
  testing::PeakGrowth peak;
  ::testing::internal::CaptureStderr();
  const std::string got = body(std::nullopt, routes::kMaxRecentLimit, kBudget);
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(got.size(), kBudget - 2'100'000);  // as many rows as fit: eight
  EXPECT_LE(got.size(), kBudget);
  EXPECT_LT(peak.bytes(), 4 * kBudget) << peak.bytes() / testing::kMiB << " MiB";
}

}  // namespace
}  // namespace pellmoor::server
