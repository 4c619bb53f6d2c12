#pragma once
// Shows one log target's debug lines while it lives (through BELMORIX_LOG),
// for tests that check what a component logs.

#include <cstdlib>
#include <string>

#include "core/base/log.hpp"

namespace core::testing {

class DebugLog {
 public:
  explicit DebugLog(const std::string& target) {
    ::setenv("BELMORIX_LOG", (target + "=debug").c_str(), 1);
    installed_ = core::log::init(target).has_value();
  }
  ~DebugLog() { ::unsetenv("BELMORIX_LOG"); }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  bool installed() const { return installed_; }

 private:
  bool installed_ = false;
};

}  // namespace core::testing
