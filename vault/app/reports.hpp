#pragma once
// What the vault's commands report after a change besides their answer: the
// metrics' counters and gauges, and the vault's events for the hub (the
// program's are HubReports).
// Commands call these while they hold the manager's lock, so whatever locks
// an implementation takes come after the manager's, never before.

#include <string_view>
#include <vector>

#include "core/base/json.hpp"
#include "vault/vault/schema.hpp"

namespace lockmere::app {

enum class Change { added, modified, removed };

class ChangeReports {
 public:
  virtual ~ChangeReports() = default;
  // One more for the change's counter ("lockmere.secrets.added", ...).
  virtual void count(Change change) = 0;
  // Recounts the secret gauges (total and per origin) from the whole list.
  virtual void record_gauges(const std::vector<SecretMetadata>& secrets) = 0;
  // The "lockmere.vault.unlocked" gauge.
  virtual void set_unlocked(bool unlocked) = 0;
  // Starts the delivery of one hub event when a hub client exists; never
  // waits for the hub's answer.
  virtual void post_event(std::string_view type, const core::json::Json& payload) = 0;
};

}  // namespace lockmere::app
