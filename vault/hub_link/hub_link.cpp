/*
 * Brings the link up in order: the client into its slot, the metrics export, then the status task
 * that works through that slot. The HubLink being built takes over each part as soon as it has
 * started, so an early return on a later failure also stops the export thread already running.
 */
#include "vault/hub_link/hub_link.hpp"

#include "core/base/env_duration.hpp"

namespace lockmere {

HubLinkOptions options_from_environment() {
  HubLinkOptions options;
  options.status_interval = core::milliseconds_from_env("LOCKMERE_STATUS_INTERVAL_MS").value_or(options.status_interval);
  options.export_options.interval =
      core::milliseconds_from_env("LOCKMERE_EXPORT_INTERVAL_MS").value_or(options.export_options.interval);
  return options;
}

core::Result<std::unique_ptr<HubLink>> start_hub_link(const HubLinkState& state, std::shared_ptr<SharedVault> vault,
                                                      HubLinkOptions options) {
  if (auto client = hub::HubClient::connect(state.context)) {
    client->register_with_hub();
    state.slot->replace(std::move(*client));
  }
  std::unique_ptr<HubLink> link(new HubLink());
  auto exporter = telemetry::init(state.metrics, options.export_options);
  // A null exporter passes this check: it means there is no usable target, and the status task
  // starts all the same.
  if (!exporter) return std::unexpected(std::move(exporter.error()));
  link->exporter_ = std::move(*exporter);
  auto status = hub::StatusTask::start(state.slot, std::move(vault), options.status_interval);
  if (!status) return std::unexpected(std::move(status.error()));
  link->status_ = std::move(*status);
  return link;
}

}  // namespace lockmere
