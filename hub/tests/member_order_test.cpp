// Every record the hub's commands answer reaches the page with its members
// in their declared order: called through the real bridge and read as text.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/page_surface.hpp"
#include "hub/app/commands.hpp"
#include "hub/tests/hub_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;

// The command surface over a hub served in-process, so the commands that
// read the events API get real answers.
class HubMemberOrder : public server::testing::HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    const HubState state{dir, tls.token, tls.audit_token, tls.cert_pem,
                         "https://localhost:" + std::to_string(ports.api)};
    ASSERT_TRUE(register_commands(page_.registry(), state, health_));
  }
  void point(std::int64_t timestamp, double value) {
    const Json event{{"source_app", "otel"},
                     {"session_id", "s"},
                     {"hook_event_type", "otlp.metric"},
                     {"payload", {{"metric_name", "tokens"}, {"value", value}}},
                     {"timestamp", timestamp}};
    ASSERT_EQ(call("POST", "/events", event.dump()).status, 200);
  }

  std::shared_ptr<HealthState> health_ = std::make_shared<HealthState>();
  core::testing::PageSurface page_;
};

TEST_F(HubMemberOrder, EveryRecordInItsDeclaredOrder) {
  // Written in another order than the record's, so the answer cannot just echo the file.
  ASSERT_TRUE(core::files::write_atomic(
      dir / "settings.json", R"({"retention_days":7,"advertised_host":"hub.lan","agent_ports":{"Lockmere":5004}})",
      0644));
  point(60'000, 1);
  point(60'001, 3);
  core::testing::expect_records(
      page_, {
                 {"get_health_status", Json::object(), "name,status,detail",
                  R"([{"name":"Lockmere","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Thinkrel","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Neurovel","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Termvale","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Murmelle","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Claude Code","status":"unknown","detail":"checking…"},)"
                  R"({"name":"Tessaly","status":"unknown","detail":"checking…"}])"},
                 {"get_settings", Json::object(), "agent_ports,advertised_host,retention_days",
                  R"({"agent_ports":{"Lockmere":5004},"advertised_host":"hub.lan","retention_days":7})"},
                 {"get_hub_info", Json::object(), "bearer_token_preview,data_dir,ports,advertised_host"},
                 {"get_metric_buckets",
                  {{"metricName", "tokens"}, {"bucketMinutes", 1}, {"limit", 10}},
                  "bucket_ms,total,avg,count,max",
                  R"([{"bucket_ms":60000,"total":4.0,"avg":2.0,"count":2,"max":3.0}])"},
                 {"get_module_stats", Json::object(), "name,health,detail,event_count,last_rx_ms,is_registered"},
                 {"get_connection_statuses", Json::object(), "tool,status,detail"},
             });
}

}  // namespace
}  // namespace pellmoor::commands
