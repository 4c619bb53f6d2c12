/*
 * Forwards what the commands report: a change goes to one of three counters, the secret list and
 * lock state go to the gauges, and events go to the slot with their type copied into a string.
 */
#include "vault/app/hub_reports.hpp"

#include <string>

namespace lockmere::app {

void HubReports::count(Change change) {
  switch (change) {
    case Change::added:
      metrics_->secrets_added.add();
      return;
    case Change::modified:
      metrics_->secrets_modified.add();
      return;
    case Change::removed:
      metrics_->secrets_removed.add();
      return;
  }
}

void HubReports::record_gauges(const std::vector<SecretMetadata>& secrets) { metrics_->gauges->recount(secrets); }

void HubReports::set_unlocked(bool unlocked) { metrics_->gauges->set_unlocked(unlocked); }

void HubReports::post_event(std::string_view type, const core::json::Json& payload) {
  slot_->post_event(std::string(type), payload);
}

}  // namespace lockmere::app
