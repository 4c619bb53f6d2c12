#pragma once
// The runs the commands can still reach, by run id, each with its cancel.
// The lock is held for one insertion, look-up or removal, never while
// anything waits.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "canvas/blueprint/cancel_signal.hpp"

namespace tessaly::blueprint {

class BlueprintState {
 public:
  // Replaces an entry under the same id: the run that made it goes on, but
  // the commands now reach the new one.
  void insert(const std::string& run_id, std::shared_ptr<CancelSignal> cancel);
  // Whichever run made the entry.
  void remove(const std::string& run_id);
  bool contains(const std::string& run_id) const;
  // Gives the registered run's cancel; an unknown id does nothing.
  void cancel(const std::string& run_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<CancelSignal>> runs_;
};

}  // namespace tessaly::blueprint
