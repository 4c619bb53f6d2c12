// The status page's module lines from a hub served in-process, its store and
// the health verdicts.

#include "hub/app/module_stats.hpp"

#include <gtest/gtest.h>

#include "hub/server/db.hpp"
#include "hub/tests/hub_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;
using core::json::OrderedJson;

// Passed to get_module_stats as the current time, so a worker's age does not depend on when the
// test runs: a worker last seen at kNow - 59'000 is 59 seconds old.
constexpr std::int64_t kNow = 1'700'000'000'000;

// In the record's own order, which the comparisons check too.
OrderedJson line(std::string name, std::string health, std::string detail, std::int64_t count, OrderedJson last,
                 bool registered) {
  return {{"name", name},      {"health", health},         {"detail", detail},
          {"event_count", count}, {"last_rx_ms", last}, {"is_registered", registered}};
}

class ModuleStats : public server::testing::HubTest {
 protected:
  HubState state() const {
    // Built from the running fixture: get_module_stats gets the directory the hub stores its
    // events in, and a URL with the port the API listens on.
    return {dir, tls.token, tls.audit_token, tls.cert_pem, "https://localhost:" + std::to_string(ports.api)};
  }
  void post(const std::string& source, const std::string& type, std::optional<std::int64_t> timestamp) {
    Json e{{"source_app", source}, {"session_id", "s"}, {"hook_event_type", type}, {"payload", Json::object()}};
    if (timestamp) e["timestamp"] = *timestamp;
    EXPECT_EQ(call("POST", "/events", e.dump()).status, 200) << e.dump();
  }
  HealthState health;
};

TEST_F(ModuleStats, WithoutServersOrStoreEveryModuleStillHasItsLine) {
  core::testing::TempDir empty;
  HubState nowhere{empty.path(), "t", "a", tls.cert_pem, "https://localhost:1"};
  // Lockmere alone gets a verdict. The other modules fall back to "unknown" and "checking…", while
  // Drovemark reports "db error" because its line is worked out from the store, which this empty
  // directory lacks.
  health.update({{"Lockmere", {"unhealthy", "offline"}}});
  auto stats = get_module_stats(nowhere, health, kNow);
  ASSERT_TRUE(stats);
  const OrderedJson expected = {
      line("Lockmere", "unhealthy", "offline", 0, nullptr, false),
      line("Thinkrel", "unknown", "checking…", 0, nullptr, false),
      line("Neurovel", "unknown", "checking…", 0, nullptr, false),
      line("Termvale", "unknown", "checking…", 0, nullptr, false),
      line("Murmelle", "unknown", "checking…", 0, nullptr, false),
      line("Claude Code", "unknown", "checking…", 0, nullptr, false),
      line("Tessaly", "unknown", "checking…", 0, nullptr, false),
      line("Drovemark", "unknown", "db error", 0, nullptr, false),
  };
  EXPECT_EQ(*stats, expected);
}

TEST_F(ModuleStats, TrafficRegistrationAndTheTaskBoard) {
  post("Lockmere", "secret.read", 1000);
  post("Lockmere", "secret.read", 5000);
  post("Thinkrel", "import", 0);  // counted, but no time to show
  post("", "orphan", 7000);       // no module's
  post("Drovemark", "task.created", 0);
  post("Drovemark", "task.updated", 0);
  auto store = server::EventStore::open(dir);
  ASSERT_TRUE(store);
  for (const char* app : {"Lockmere", "Thinkrel", "Tessaly"}) ASSERT_TRUE((*store)->register_agent(app, "h", "{}", ""));
  // The two workers lie on either side of the age limit: 59 seconds still counts as live and 61
  // does not, which gives "1/2 workers". Moving either offset across that limit changes the
  // expected text.
  ASSERT_TRUE((*store)->upsert_worker({"vm-1", "w", "h", std::nullopt, "idle", std::nullopt, std::nullopt, kNow - 59'000}));
  ASSERT_TRUE((*store)->upsert_worker({"vm-2", "w", "h", std::nullopt, "idle", std::nullopt, std::nullopt, kNow - 61'000}));
  health.update({{"Lockmere", {"unhealthy", "offline"}}, {"Thinkrel", {"healthy", ":8002"}}});

  auto stats = get_module_stats(state(), health, kNow);
  ASSERT_TRUE(stats);
  // The lines below are picked by position, so the order of the modules is part of what is
  // checked: 0 is Lockmere, 1 Thinkrel, 6 Tessaly and 7 Drovemark.
  ASSERT_EQ(stats->size(), 8u);
  // Registered but unhealthy shows as not registered.
  EXPECT_EQ((*stats)[0], line("Lockmere", "unhealthy", "offline", 2, 5000, false));
  EXPECT_EQ((*stats)[1], line("Thinkrel", "healthy", ":8002", 1, nullptr, true));
  // Tessaly is registered in the store but has no verdict, and that is not enough to show as
  // registered; Thinkrel, with a healthy one, does.
  EXPECT_EQ((*stats)[6], line("Tessaly", "unknown", "checking…", 0, nullptr, false));
  // The task board's events count from the store; their times are all 0.
  EXPECT_EQ((*stats)[7], line("Drovemark", "healthy", "1/2 workers", 2, nullptr, true));
}

TEST_F(ModuleStats, TheTaskBoardByItsWorkers) {
  auto store = server::EventStore::open(dir);
  ASSERT_TRUE(store);
  // Each call asks for the stats again, so rows added between two calls show up in the next line.
  auto drovemark = [&] { return (*get_module_stats(state(), health, kNow))[7]; };
  // No workers at all is "unhealthy" and not registered. One stale worker is enough for "idle" and
  // registered.
  EXPECT_EQ(drovemark(), line("Drovemark", "unhealthy", "0/0 workers", 0, nullptr, false));
  ASSERT_TRUE((*store)->upsert_worker({"vm-1", "w", "h", std::nullopt, "idle", std::nullopt, std::nullopt, kNow - 61'000}));
  EXPECT_EQ(drovemark(), line("Drovemark", "idle", "0/1 workers", 0, nullptr, true));
  // An event raises the count and, having a time other than 0, fills in the last time. It leaves
  // the verdict as the workers set it.
  post("Drovemark", "task.created", 42);
  EXPECT_EQ(drovemark(), line("Drovemark", "idle", "0/1 workers", 1, 42, true));
}

}  // namespace
}  // namespace pellmoor::commands
