/*
 * Posts the vault's instruments to the hub from a thread of its own. The target is resolved first,
 * and without one no thread starts; the thread then alternates between a pause and one export,
 * waiting for each answer before it pauses again, so its requests do not overlap. Both waits take
 * the thread's stop token, so destroying the exporter ends either one early. The answer comes on a
 * client thread and reaches the waiting one through an Outcome that both own.
 */
#include "vault/hub_link/metrics_export.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "core/base/env_duration.hpp"
#include "vault/hub_link/hub_config.hpp"
#include "vault/mcp/log_line.hpp"

namespace lockmere::telemetry {
namespace {

constexpr std::chrono::milliseconds kExporterTimeout{3'000};
constexpr std::chrono::milliseconds kReaderTimeout{30'000};
constexpr std::uint64_t kNanosPerMilli = 1'000'000;

void log(const std::string& line) { mcp::log_line("[lockmere/telemetry] " + line); }

std::uint64_t unix_nanos(const core::Clock& clock) {
  // A time before 1970 becomes 0, since a negative one would turn into a huge unsigned number;
  // 1500 ms gives 1,500,000,000 ns.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, clock.now_ms())) * kNanosPerMilli;
}

// One request's outcome, shared with the client thread that delivers it, so
// an abandoned export can still be answered after the exporter is gone.
struct Outcome {
  std::mutex mutex;
  std::condition_variable_any arrived;
  std::optional<std::string> failure;
  // Tells a success, which leaves `failure` empty, from an answer still to come, and lets the
  // waiter notice one that arrived before it began to wait.
  bool done = false;
};

}  // namespace

std::chrono::milliseconds export_timeout() {
  // With the variable at 1000 the limit is 1 s; at 10000, or unset, the exporter's 3 s win.
  return std::min(kExporterTimeout, core::milliseconds_from_env("OTEL_METRIC_EXPORT_TIMEOUT").value_or(kReaderTimeout));
}

std::optional<ExportTarget> export_target() {
  auto config = hub::HubConfig::load();
  if (!config) {
    log("Pellmoor not configured (" + config.error().message() + "), OTLP disabled");
    return std::nullopt;
  }
  // Both are empty when the file lacks them, so a configuration that loaded can still be unusable.
  if (config->token.empty() || config->cert_pem.empty()) {
    log("Pellmoor token/cert missing, OTLP disabled");
    return std::nullopt;
  }
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(config->cert_pem));
  if (!client) {
    log("TLS build failed, disabling OTLP: " + client.error().message());
    return std::nullopt;
  }
  std::string endpoint = "https://" + config->host + ":" + std::to_string(config->otlp_port) + "/v1/metrics";
  log("OTLP \xE2\x86\x92 " + endpoint + " (cert-pinned HTTPS)");
  return ExportTarget{std::move(endpoint), std::move(config->token), std::move(*client), export_timeout()};
}

MetricsExporter::MetricsExporter(std::shared_ptr<const Metrics> metrics, ExportTarget target, ExportOptions options)
    : metrics_(std::move(metrics)), target_(std::move(target)), options_(options) {
  // The name and start time are set once: the counters are running totals since that start, so it
  // must stay the same in each export.
  collection_.service_name = service_name_from_environment();
  collection_.start_unix_nano = unix_nanos(*options_.clock);
}

core::Result<std::unique_ptr<MetricsExporter>> MetricsExporter::start(std::shared_ptr<const Metrics> metrics,
                                                                      ExportTarget target, ExportOptions options) {
  // On the heap before the thread starts: the thread keeps the raw pointer, which stays valid when
  // the unique_ptr moves to the caller.
  std::unique_ptr<MetricsExporter> exporter(new MetricsExporter(std::move(metrics), std::move(target), options));
  try {
    exporter->thread_ = std::jthread([self = exporter.get()](const std::stop_token& stop) { self->run(stop); });
  } catch (const std::system_error& e) {
    return core::fail("OTEL runtime: " + std::string(e.what()));
  }
  return exporter;
}

void MetricsExporter::run(const std::stop_token& stop) {
  // Linux allows a thread name 15 characters; this one has 13.
  pthread_setname_np(pthread_self(), "lockmere-otel");
  // An exception that left the thread's function would end the whole process.
  try {
    while (!stop.stop_requested()) {
      {
        // The predicate is always false, so a spurious wake-up resumes the wait. The pause comes
        // first, which puts the first export one interval after the start.
        std::unique_lock lock(mutex_);
        // Returns early only when the exporter is being destroyed.
        if (wake_.wait_for(lock, stop, options_.interval, [] { return false; }) || stop.stop_requested()) return;
      }
      export_once(stop);
    }
  } catch (const std::exception& e) {
    // Out of memory while building a request: the export stops, the vault runs on.
    log(std::string("export stopped: ") + e.what());
  }
}

void MetricsExporter::export_once(const std::stop_token& stop) {
  collection_.time_unix_nano = unix_nanos(*options_.clock);
  core::net::HttpRequest request;
  request.method = "POST";
  request.url = target_.endpoint;
  request.header("Content-Type", "application/x-protobuf");
  request.bearer(target_.token);
  request.timeout = target_.timeout;
  metrics_request(*metrics_, collection_).SerializeToString(&request.body);

  auto outcome = std::make_shared<Outcome>();
  target_.client.send_async(std::move(request), [outcome](core::Result<core::net::HttpResponse> answer) {
    std::lock_guard lock(outcome->mutex);
    if (!answer) outcome->failure = answer.error().message();
    else if (!answer->ok()) outcome->failure = "HTTP " + answer->status_line();
    outcome->done = true;
    outcome->arrived.notify_all();
  });
  std::unique_lock lock(outcome->mutex);
  // The wait gives false when the stop comes before an answer; that case and a success both end
  // without a log line.
  if (!outcome->arrived.wait(lock, stop, [&] { return outcome->done; }) || !outcome->failure) return;
  if (auto held = failures_.admit())
    log("export to " + target_.endpoint + " failed: " + *outcome->failure + core::log::Throttle::held_text(*held));
}

core::Result<std::unique_ptr<MetricsExporter>> init(std::shared_ptr<const Metrics> metrics, ExportOptions options) {
  auto target = export_target();
  if (!target) return nullptr;
  return MetricsExporter::start(std::move(metrics), std::move(*target), options);
}

}  // namespace lockmere::telemetry
