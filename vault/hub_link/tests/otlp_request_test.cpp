// One collection of the vault's instruments as the hub's intake decodes it,
// and what the environment changes about the export.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <google/protobuf/unknown_field_set.h>

#include "core/otlp/decode.hpp"
#include "vault/hub_link/metrics_export.hpp"
#include "vault/hub_link/otlp_request.hpp"

namespace lockmere::telemetry {
namespace {

namespace otlp = pellmoor::server::otlp;

// Sets (or, with nullopt, removes) a variable for the scope's lifetime.
class ScopedEnv {
 public:
  // The old value is copied, because the pointer from getenv may not survive the setenv that
  // follows. The name is kept as a bare pointer and must outlive the object, as the literals
  // passed here do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was absent before is removed again, not left set to an empty text.
  ~ScopedEnv() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The name comes from the current size, so the secrets are called "s0", "s1" and so on, and no two
// share a name.
std::vector<SecretMetadata> secrets_of(std::initializer_list<SecretOrigin> origins) {
  std::vector<SecretMetadata> secrets;
  for (auto origin : origins) {
    SecretMetadata s;
    s.name = "s" + std::to_string(secrets.size());
    s.origin = origin;
    secrets.push_back(s);
  }
  return secrets;
}

// The raw field `number` of a message as the varint it holds, if present.
std::optional<std::uint64_t> raw_varint(const google::protobuf::Message& message, int number) {
  // Fields that the generated classes do not declare are kept by the protobuf parser as unknown
  // fields, and this is the only way to read them. Both number and wire type must match, and the
  // first match wins.
  const auto& fields = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < fields.field_count(); ++i)
    if (fields.field(i).number() == number && fields.field(i).type() == google::protobuf::UnknownField::TYPE_VARINT)
      return fields.field(i).varint();
  return std::nullopt;
}

// Sets the instruments to known values, serializes one request and reads the bytes back twice:
// through the hub's own decoder for what it keeps, and by a plain parse for the members it drops.
TEST(MetricsRequest, DecodesAsGaugesAndCumulativeSumsOfTheInstruments) {
  Metrics metrics;
  using enum SecretOrigin;
  metrics.gauges->set_unlocked(true);
  metrics.gauges->recount(secrets_of({human, claude, human, claude, human}));
  metrics.secrets_added.add();
  metrics.secrets_added.add();
  metrics.secrets_modified.add();

  // The start is 1 s and the collection 5 s, in nanoseconds. The two differ so that swapped
  // timestamps would be noticed.
  const Collection at{"unknown_service", 1'000'000'000, 5'000'000'000};
  std::string body;
  ASSERT_TRUE(metrics_request(metrics, at).SerializeToString(&body));
  // The hub's intake checks every byte and then drops what it does not keep;
  // a plain decode keeps the members it drops.
  auto decoded = otlp::parse_metrics_proto(body);
  ASSERT_TRUE(decoded) << decoded.error().chain();
  otlp::ExportMetricsServiceRequest whole;
  ASSERT_TRUE(whole.ParseFromString(body));
  const auto& whole_scope = whole.resource_metrics(0).scope_metrics(0);

  ASSERT_EQ(decoded->resource_metrics_size(), 1);
  const auto& resource = decoded->resource_metrics(0);
  ASSERT_EQ(resource.resource().attributes_size(), 1);
  EXPECT_EQ(resource.resource().attributes(0).key(), "service.name");
  EXPECT_EQ(resource.resource().attributes(0).value().string_value(), "unknown_service");
  ASSERT_EQ(resource.scope_metrics_size(), 1);
  const auto& scope = resource.scope_metrics(0);

  struct Expected {
    const char* name;
    bool sum;
    std::int64_t value;
  };
  // "lockmere.secrets.removed" was never added to: no point yet.
  const Expected expected[] = {
      {"lockmere.secrets.total", false, 5},  {"lockmere.secrets.human", false, 3},
      {"lockmere.secrets.agent", false, 2},  {"lockmere.secrets.shared", false, 0},
      {"lockmere.vault.unlocked", false, 1}, {"lockmere.secrets.added", true, 2},
      {"lockmere.secrets.modified", true, 1},
  };
  // Fatal, because the loop uses its index for both lists. It also makes the order of the metrics
  // part of what is checked.
  ASSERT_EQ(scope.metrics_size(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < scope.metrics_size(); ++i) {
    const auto& metric = scope.metrics(i);
    const auto& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(metric.name(), want.name);
    EXPECT_EQ(metric.has_sum(), want.sum);
    EXPECT_EQ(metric.has_gauge(), !want.sum);
    // Asking a metric for the kind it does not hold yields an empty default message, so a wrong
    // kind ends at the size check below and points[0] is not read.
    const auto& points = want.sum ? metric.sum().data_points() : metric.gauge().data_points();
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].value_case(), otlp::NumberDataPoint::kAsInt);
    EXPECT_EQ(points[0].as_int(), want.value);
    EXPECT_EQ(points[0].attributes_size(), 0);
    EXPECT_EQ(points[0].start_time_unix_nano(), at.start_unix_nano);
    EXPECT_EQ(points[0].time_unix_nano(), at.time_unix_nano);
    if (want.sum) {
      // In an OTLP sum, field 2 is the temporality, where 2 means cumulative, and field 3 is the
      // monotonic flag.
      EXPECT_EQ(raw_varint(whole_scope.metrics(i).sum(), 2), 2u) << "cumulative temporality";
      EXPECT_EQ(raw_varint(whole_scope.metrics(i).sum(), 3), 1u) << "monotonic";
    }
  }

  const auto& raw = whole_scope.GetReflection()->GetUnknownFields(whole_scope);
  // The scope message has one undeclared field. Its bytes are themselves a message, parsed again
  // below, whose only field is the scope's name; a version or an attribute would make the count 2.
  ASSERT_EQ(raw.field_count(), 1);
  google::protobuf::UnknownFieldSet named;
  ASSERT_TRUE(named.ParseFromString(raw.field(0).length_delimited()));
  ASSERT_EQ(named.field_count(), 1);
  EXPECT_EQ(named.field(0).length_delimited(), "lockmere");
}

TEST(GaugeData, RecountKeepsTheUnlockedFlagAndLockingKeepsTheCounts) {
  GaugeData gauges;
  using enum SecretOrigin;
  gauges.set_unlocked(true);
  gauges.recount(secrets_of({shared, human, claude, shared}));
  // The values are total, human, agent, shared and unlocked: two shared, one human and one claude
  // secret give 4, 1, 1, 2, and the last 1 is the flag set before the recount.
  EXPECT_EQ(gauges.read(), (GaugeValues{4, 1, 1, 2, 1}));
  gauges.set_unlocked(false);
  EXPECT_EQ(gauges.read(), (GaugeValues{4, 1, 1, 2, 0}));
  gauges.recount({});
  EXPECT_EQ(gauges.read(), (GaugeValues{0, 0, 0, 0, 0}));
}

TEST(ExportEnvironment, ServiceNameAndTimeOut) {
  struct Case {
    std::optional<std::string> service_name;
    std::optional<std::string> resource_attributes;
    const char* expected;
  };
  // An empty value counts as unset. In the third row the empty variable gives way to the
  // attributes, where the name is found behind another pair; in the last the attribute is empty
  // too and the fallback applies.
  const Case names[] = {
      {std::nullopt, std::nullopt, "unknown_service"},
      {"vault-a", "service.name=vault-b", "vault-a"},
      {"", "deployment=x,service.name=vault-b", "vault-b"},
      {std::nullopt, "service.name=,x=1", "unknown_service"},
  };
  // Both variables are set or removed for each row, so values from the machine that runs the test
  // cannot leak in.
  for (const auto& c : names) {
    ScopedEnv name("OTEL_SERVICE_NAME", c.service_name);
    ScopedEnv attributes("OTEL_RESOURCE_ATTRIBUTES", c.resource_attributes);
    EXPECT_EQ(service_name_from_environment(), c.expected) << c.resource_attributes.value_or("(unset)");
  }

  // The reader's limit only ever shortens the exporter's 3 s.
  const std::pair<std::optional<std::string>, int> timeouts[] = {
      {std::nullopt, 3000}, {"1200", 1200}, {"45000", 3000}, {"0", 3000}, {"-5", 3000}, {"2s", 3000}, {"", 3000},
  };
  // Only a positive whole number counts: "1200" is taken, while "0", "-5", "2s" and an empty text
  // leave 3000. "45000" is valid but longer than the exporter's own limit, so 3000 stands there
  // too.
  for (const auto& [text, ms] : timeouts) {
    ScopedEnv timeout("OTEL_METRIC_EXPORT_TIMEOUT", text);
    EXPECT_EQ(export_timeout().count(), ms) << text.value_or("(unset)");
  }
}

}  // namespace
}  // namespace lockmere::telemetry
