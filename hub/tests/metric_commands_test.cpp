// The metric commands over a gwk_events.db written by the hub's own store.

#include <gtest/gtest.h>

#include "hub/server/db.hpp"
#include "hub/tests/hub_commands_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;

class MetricCommands : public HubCommands {
 protected:
  // One stored data point; `payload` as the OTLP intake would write it.
  void point(std::int64_t timestamp, Json payload, std::string type = "otlp.metric") {
    if (!store_) {
      auto opened = server::EventStore::open(dir_.path());
      ASSERT_TRUE(opened) << opened.error().chain();
      store_ = *opened;
    }
    ASSERT_TRUE(store_->insert({std::nullopt, "otel", "s", std::move(type), std::move(payload), timestamp}));
  }
  std::string buckets(const std::string& name, std::int64_t minutes, std::int64_t limit) {
    return shown(call("get_metric_buckets", {{"metricName", name}, {"bucketMinutes", minutes}, {"limit", limit}}));
  }
  std::shared_ptr<server::EventStore> store_;
};

TEST_F(MetricCommands, WithoutAStoreEverythingIsEmpty) {
  EXPECT_EQ(shown(call("get_metric_names")), "result []");
  EXPECT_EQ(buckets("tokens", 1, 10), "result []");
}

TEST_F(MetricCommands, NamesAreTheStoredTextsInOrder) {
  point(1, {{"metric_name", "tokens"}, {"value", 1}});
  point(2, {{"metric_name", "cost"}, {"value", 1}});
  point(3, {{"metric_name", "tokens"}, {"value", 2}});
  point(4, {{"metric_name", 42}, {"value", 1}});                   // a number is no name
  point(5, {{"value", 1}});                                         // no name at all
  point(6, {{"metric_name", "other"}}, "otlp.span");                // not a metric row
  EXPECT_EQ(shown(call("get_metric_names")), R"(result ["cost","tokens"])");
}

TEST_F(MetricCommands, BucketsSumEachWidthNewestFirst) {
  point(59'999, {{"metric_name", "m"}, {"value", 1}});
  point(60'000, {{"metric_name", "m"}, {"value", 1}});
  for (double v : {1.0, 2.0, 6.0}) point(180'000 + static_cast<std::int64_t>(v), {{"metric_name", "m"}, {"value", v}});
  point(240'000, {{"metric_name", "m"}});                        // no value: the bucket is left out
  point(241'000, {{"metric_name", "m"}, {"value", nullptr}});
  point(300'000, {{"metric_name", "m"}, {"value", "2.5 tokens"}});  // text by SQLite's rule
  point(300'001, {{"metric_name", "M"}, {"value", 100}});          // names compare exactly

  const std::string b60k = R"({"bucket_ms":60000,"total":1.0,"avg":1.0,"count":1,"max":1.0})";
  const std::string b0 = R"({"bucket_ms":0,"total":1.0,"avg":1.0,"count":1,"max":1.0})";
  const std::string b180k = R"({"bucket_ms":180000,"total":9.0,"avg":3.0,"count":3,"max":6.0})";
  const std::string b300k = R"({"bucket_ms":300000,"total":2.5,"avg":2.5,"count":1,"max":2.5})";
  struct Case {
    std::int64_t minutes, limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, 10, "result [" + b300k + "," + b180k + "," + b60k + "," + b0 + "]"},
      // The limit counts buckets before those without values are left out.
      {1, 2, "result [" + b300k + "]"},
      {1, 3, "result [" + b300k + "," + b180k + "]"},
      {1, -1, "result [" + b300k + "," + b180k + "," + b60k + "," + b0 + "]"},
      {1, 0, "result []"},
      {0, 10, "result []"},  // every bucket start is null
      {std::numeric_limits<std::int64_t>::max() / 1000, 10, "result []"},  // the width overflows
  };
  for (const auto& c : cases) EXPECT_EQ(buckets("m", c.minutes, c.limit), c.expected) << c.minutes << " " << c.limit;
  EXPECT_EQ(buckets("M", 60, 10), R"(result [{"bucket_ms":0,"total":100.0,"avg":100.0,"count":1,"max":100.0}])");
}

TEST_F(MetricCommands, BucketArgumentsMustBeWholeNumbers) {
  EXPECT_EQ(shown(call("get_metric_buckets", {{"metricName", "m"}, {"bucketMinutes", 5.5}, {"limit", 1}})),
            shown(std::unexpected(std::string("invalid args `bucketMinutes` for command `get_metric_buckets`: "
                                              "invalid type: floating point `5.5`, expected i64"))));
}

}  // namespace
}  // namespace pellmoor::commands
