/*
 * Maps run ids to cancel signals behind one mutex, so a run's thread can remove its entry while
 * other threads insert, look up or cancel.
 */
#include "canvas/blueprint/run_registry.hpp"

namespace tessaly::blueprint {

void BlueprintState::insert(const std::string& run_id, std::shared_ptr<CancelSignal> cancel) {
  std::lock_guard lock(mutex_);
  runs_[run_id] = std::move(cancel);
}

void BlueprintState::remove(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  runs_.erase(run_id);
}

bool BlueprintState::contains(const std::string& run_id) const {
  std::lock_guard lock(mutex_);
  return runs_.contains(run_id);
}

void BlueprintState::cancel(const std::string& run_id) const {
  std::lock_guard lock(mutex_);
  // The entry must be non-null, as it is called unchecked.
  if (auto it = runs_.find(run_id); it != runs_.end()) it->second->give();
}

}  // namespace tessaly::blueprint
