#pragma once
// The vault's link to the hub as one owner: the client in its slot
// (registered at the start), the status task and the metrics export;
// dropping the link stops the threads.

#include <chrono>
#include <memory>

#include "core/base/error.hpp"
#include "vault/hub_link/hub_link_state.hpp"
#include "vault/hub_link/metrics_export.hpp"
#include "vault/hub_link/status_task.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere {

struct HubLinkOptions {
  std::chrono::milliseconds status_interval = hub::kStatusInterval;
  telemetry::ExportOptions export_options;
};

// The defaults, unless LOCKMERE_STATUS_INTERVAL_MS or LOCKMERE_EXPORT_INTERVAL_MS
// hold a positive whole number of milliseconds: a test of the whole program
// cannot wait out 30 s for each status report. The export's own
// OTEL_METRIC_EXPORT_INTERVAL stays without effect.
HubLinkOptions options_from_environment();

class HubLink;

// Connects to the hub and starts the registration, starts the export of
// `state.metrics` and the status task over `vault`. A missing or unusable
// hub only switches parts off, with their lines on standard error; fails
// only when a thread cannot be started ("OTEL runtime: ..." for the export).
core::Result<std::unique_ptr<HubLink>> start_hub_link(const HubLinkState& state, std::shared_ptr<SharedVault> vault,
                                                      HubLinkOptions options = {});

class HubLink {
 public:
  // The status task stops first, then the export; requests already sent
  // end on their own within their time-outs.
  ~HubLink() = default;
  HubLink(const HubLink&) = delete;
  HubLink& operator=(const HubLink&) = delete;

 private:
  friend core::Result<std::unique_ptr<HubLink>> start_hub_link(const HubLinkState&, std::shared_ptr<SharedVault>,
                                                               HubLinkOptions);
  HubLink() = default;

  std::unique_ptr<telemetry::MetricsExporter> exporter_;
  std::unique_ptr<hub::StatusTask> status_;  // after the exporter: destroyed first
};

}  // namespace lockmere
