#pragma once
// The latest health verdicts, one row per watched application, shared by the
// poller that writes them and the commands that read them.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/json.hpp"

namespace pellmoor::commands {

struct Verdict {
  std::string status;  // "healthy", "idle", "unhealthy" or "unknown"
  std::string detail;
  bool operator==(const Verdict&) const = default;
};

struct AgentStatus {
  std::string name;
  std::string status;
  std::string detail;
  bool operator==(const AgentStatus&) const = default;
};

class HealthState {
 public:
  // The seven rows in display order, none probed yet.
  HealthState();

  std::vector<AgentStatus> rows() const;

  // Rows named in `results` take their verdict; a reader sees either all of
  // them changed or none.
  void update(const std::map<std::string, Verdict>& results);

 private:
  mutable std::mutex mutex_;
  std::vector<AgentStatus> rows_;
};

// Rows as the interface reads them: an array of {name, status, detail}, in
// that order.
core::json::OrderedJson rows_json(const std::vector<AgentStatus>& rows);

}  // namespace pellmoor::commands
