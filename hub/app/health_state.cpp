#include "hub/app/health_state.hpp"

namespace pellmoor::commands {

HealthState::HealthState() {
  for (const char* name : {"Lockmere", "Thinkrel", "Neurovel", "Termvale", "Murmelle", "Claude Code", "Tessaly"})
    rows_.push_back({name, "unknown", "checking…"});
}

std::vector<AgentStatus> HealthState::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void HealthState::update(const std::map<std::string, Verdict>& results) {
  // Only the poller writes, so the copy cannot miss another change; the new
  // list is built outside the lock and swapped in whole.
  std::vector<AgentStatus> next = rows();
  for (auto& row : next) {
    if (auto found = results.find(row.name); found != results.end()) {
      row.status = found->second.status;
      row.detail = found->second.detail;
    }
  }
  std::lock_guard lock(mutex_);
  rows_.swap(next);
}

core::json::OrderedJson rows_json(const std::vector<AgentStatus>& rows) {
  auto out = core::json::OrderedJson::array();
  for (const auto& row : rows) out.push_back({{"name", row.name}, {"status", row.status}, {"detail", row.detail}});
  return out;
}

}  // namespace pellmoor::commands
