#pragma once
// One collection of the vault's instruments as an OTLP metrics export
// request: the gauges as gauges, the counters as cumulative monotonic sums
// (a counter never added to is left out), all integer points without
// attributes, under the scope "lockmere".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/otlp/otlp.pb.h"
#include "vault/hub_link/metrics.hpp"

namespace lockmere::telemetry {

struct Collection {
  std::string service_name;
  std::uint64_t start_unix_nano = 0;  // when the instruments were made
  std::uint64_t time_unix_nano = 0;   // of this collection
};

pellmoor::server::otlp::ExportMetricsServiceRequest metrics_request(const Metrics& metrics,
                                                                    const Collection& collection);

// OTEL_SERVICE_NAME, else service.name in OTEL_RESOURCE_ATTRIBUTES, else
// "unknown_service", as the SDKs name a service that names itself nowhere.
std::string service_name_from_environment();

}  // namespace lockmere::telemetry
