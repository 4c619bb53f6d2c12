/*
 * Turns every report into one line of text, so a test can compare what a command reported with a
 * list of strings. The overrides format their arguments and pass the line to add, which appends it
 * under the mutex. Calling take before a step drops the earlier lines; calling it after yields
 * that step's alone.
 */
#pragma once
// Reports kept as lines, in order, for tests of what the commands report.

#include <mutex>
#include <string>
#include <vector>

#include "vault/app/reports.hpp"

namespace lockmere::app::testing {

class RecordingReports final : public ChangeReports {
 public:
  void count(Change change) override {
    // Indexed by the enum's value, so the names must follow the order of Change.
    const char* names[] = {"added", "modified", "removed"};
    add(std::string("count ") + names[static_cast<int>(change)]);
  }
  void record_gauges(const std::vector<SecretMetadata>& secrets) override {
    int human = 0, agent = 0, shared = 0;
    // Any origin other than human and claude counts as shared.
    for (const auto& s : secrets)
      ++(s.origin == SecretOrigin::human ? human : s.origin == SecretOrigin::claude ? agent : shared);
    add("gauges total=" + std::to_string(secrets.size()) + " human=" + std::to_string(human) +
        " agent=" + std::to_string(agent) + " shared=" + std::to_string(shared));
  }
  void set_unlocked(bool unlocked) override { add(unlocked ? "unlocked 1" : "unlocked 0"); }
  void post_event(std::string_view type, const core::json::Json& payload) override {
    add("post " + std::string(type) + " " + core::json::compact(payload));
  }
  // What was reported since the last call.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace lockmere::app::testing
