/*
 * Builds one OTLP metrics request: a single resource carrying the service name, and in it a single
 * scope with the gauges and those counters that have been added to. The caller's Collection
 * supplies the start and end times stamped on each point, so all points of a request cover the
 * same span. Protocol members that the suite's messages do not declare are added as raw fields
 * beside the declared ones.
 */
#include "vault/hub_link/otlp_request.hpp"

#include <cstdlib>

#include <google/protobuf/unknown_field_set.h>

namespace lockmere::telemetry {
namespace {

namespace otlp = pellmoor::server::otlp;

// The suite's messages hold only what the hub reads. The members a
// conforming exporter also sends, which the hub skips, go in as raw fields
// with the protocol's numbers.
constexpr int kScopeField = 1;          // ScopeMetrics.scope
constexpr int kScopeNameField = 1;      // InstrumentationScope.name
constexpr int kTemporalityField = 2;    // Sum.aggregation_temporality
constexpr int kMonotonicField = 3;      // Sum.is_monotonic
constexpr std::uint64_t kCumulative = 2;  // AGGREGATION_TEMPORALITY_CUMULATIVE

// Protobuf writes a message's unknown fields out with the rest, so a receiver that knows these
// numbers reads them as ordinary members.
google::protobuf::UnknownFieldSet& raw_fields(google::protobuf::Message& message) {
  return *message.GetReflection()->MutableUnknownFields(&message);
}

// On the wire a nested message is its bytes behind a length, just like a string, so the scope can
// be serialized here and added as a raw field. "lockmere" gives 10 bytes: the tag, the length 8
// and the eight letters.
std::string scope_named(std::string_view name) {
  google::protobuf::UnknownFieldSet scope;
  scope.AddLengthDelimited(kScopeNameField, std::string(name));
  std::string bytes;
  scope.SerializeToString(&bytes);
  return bytes;
}

void add_point(otlp::NumberDataPoint& point, std::uint64_t value, const Collection& at) {
  point.set_start_time_unix_nano(at.start_unix_nano);
  point.set_time_unix_nano(at.time_unix_nano);
  // The protocol's integer is signed; a count keeps its value up to 2^63 - 1.
  point.set_as_int(static_cast<std::int64_t>(value));
}

void add_gauge(otlp::ScopeMetrics& scope, const char* name, std::uint64_t value, const Collection& at) {
  auto& metric = *scope.add_metrics();
  metric.set_name(name);
  add_point(*metric.mutable_gauge()->add_data_points(), value, at);
}

void add_counter(otlp::ScopeMetrics& scope, const char* name, const Counter& counter, const Collection& at) {
  auto value = counter.value();
  // Leaves before add_metrics(), so an untouched counter puts no empty metric in the request.
  if (!value) return;
  auto& metric = *scope.add_metrics();
  metric.set_name(name);
  auto& sum = *metric.mutable_sum();
  add_point(*sum.add_data_points(), *value, at);
  // These mark the value as a running total that only grows; without them a standard receiver
  // finds the temporality unspecified.
  raw_fields(sum).AddVarint(kTemporalityField, kCumulative);
  raw_fields(sum).AddVarint(kMonotonicField, 1);
}

// service.name from "key=value,key=value"; values may be percent-encoded,
// which a service name rarely needs and is left as written.
std::string service_in_attributes(std::string_view attributes) {
  // For "team=a,service.name=vault" the first pass drops team=a and the second returns "vault".
  // Each pass cuts its pair off before looking at it, so skipping a pair without '=' still moves
  // on.
  while (!attributes.empty()) {
    auto comma = attributes.find(',');
    std::string_view pair = attributes.substr(0, comma);
    attributes = comma == std::string_view::npos ? std::string_view() : attributes.substr(comma + 1);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (pair.substr(0, equals) == "service.name" && equals + 1 < pair.size())
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

}  // namespace

std::string service_name_from_environment() {
  // An empty variable counts as unset, and a name given here wins over the attribute list.
  if (const char* name = std::getenv("OTEL_SERVICE_NAME"); name != nullptr && *name != '\0') return name;
  if (const char* attributes = std::getenv("OTEL_RESOURCE_ATTRIBUTES"); attributes != nullptr) {
    if (auto name = service_in_attributes(attributes); !name.empty()) return name;
  }
  return "unknown_service";
}

otlp::ExportMetricsServiceRequest metrics_request(const Metrics& metrics, const Collection& collection) {
  otlp::ExportMetricsServiceRequest request;
  auto& resource_metrics = *request.add_resource_metrics();
  auto& attribute = *resource_metrics.mutable_resource()->add_attributes();
  attribute.set_key("service.name");
  attribute.mutable_value()->set_string_value(collection.service_name);

  auto& scope = *resource_metrics.add_scope_metrics();
  raw_fields(scope).AddLengthDelimited(kScopeField, scope_named("lockmere"));
  // One read under the gauges' lock, so the five values agree with each other; the counters are
  // read one by one and may be slightly newer.
  const GaugeValues gauges = metrics.gauges->read();
  add_gauge(scope, "lockmere.secrets.total", gauges.total, collection);
  add_gauge(scope, "lockmere.secrets.human", gauges.human, collection);
  add_gauge(scope, "lockmere.secrets.agent", gauges.agent, collection);
  add_gauge(scope, "lockmere.secrets.shared", gauges.shared, collection);
  add_gauge(scope, "lockmere.vault.unlocked", gauges.unlocked, collection);
  add_counter(scope, "lockmere.secrets.added", metrics.secrets_added, collection);
  add_counter(scope, "lockmere.secrets.modified", metrics.secrets_modified, collection);
  add_counter(scope, "lockmere.secrets.removed", metrics.secrets_removed, collection);
  return request;
}

}  // namespace lockmere::telemetry
