#pragma once
// The export of the vault's instruments to the hub's OTLP intake: one
// protobuf request every interval (10 s in the application) from the thread
// "lockmere-otel", over HTTPS that trusts exactly the hub's certificate.
// Without a usable hub configuration nothing is exported; the instruments
// work all the same. There is no retry: a lost export is followed by the
// next one with the current values.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/log_throttle.hpp"
#include "core/net/client.hpp"
#include "vault/hub_link/metrics.hpp"
#include "vault/hub_link/otlp_request.hpp"

namespace lockmere::telemetry {

inline constexpr std::chrono::milliseconds kExportInterval{10'000};

struct ExportTarget {
  std::string endpoint;  // https://<host>:<otlp port>/v1/metrics
  std::string token;
  core::net::HttpClient client;
  std::chrono::milliseconds timeout;
};

// The hub's intake from its client configuration, with the line that says
// where the export goes or why there is none.
std::optional<ExportTarget> export_target();

// The time one export may take: the exporter's 3 s, or less when
// OTEL_METRIC_EXPORT_TIMEOUT (milliseconds, the reader's limit, 30 s when
// unset or unreadable) is shorter.
std::chrono::milliseconds export_timeout();

struct ExportOptions {
  std::chrono::milliseconds interval = kExportInterval;
  const core::Clock* clock = &core::SystemClock::instance();
};

class MetricsExporter {
 public:
  // Fails only when the thread cannot be created.
  static core::Result<std::unique_ptr<MetricsExporter>> start(std::shared_ptr<const Metrics> metrics,
                                                              ExportTarget target, ExportOptions options = {});

  // Wakes the thread from its pause, or abandons the export under way (its
  // request ends on its own within the time-out), and joins it.
  ~MetricsExporter() = default;
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

 private:
  MetricsExporter(std::shared_ptr<const Metrics> metrics, ExportTarget target, ExportOptions options);
  void run(const std::stop_token& stop);
  void export_once(const std::stop_token& stop);

  std::shared_ptr<const Metrics> metrics_;
  ExportTarget target_;
  ExportOptions options_;
  Collection collection_;
  core::log::Throttle failures_;  // one line a minute while the hub stays away
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: joined before the members it uses go
};

// The exporter of these instruments when the hub can be reached, else null.
// Fails only when the export thread cannot start.
core::Result<std::unique_ptr<MetricsExporter>> init(std::shared_ptr<const Metrics> metrics, ExportOptions options = {});

}  // namespace lockmere::telemetry
