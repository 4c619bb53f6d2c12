#pragma once
// The login environment for tests: the calls in order, as "set NAME=VALUE"
// and "unset NAME", and the variables they leave.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/os/login_env/login_environment.hpp"

namespace core::os {

class RecordingLoginEnvironment final : public LoginEnvironment {
 public:
  Status set(const std::string& name, const std::string& value) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("set " + name + "=" + value);
    variables_.insert_or_assign(name, value);
    return {};
  }
  Status unset(const std::string& name) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("unset " + name);
    variables_.erase(name);
    return {};
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::map<std::string, std::string> variables() const {
    std::lock_guard lock(mutex_);
    return variables_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> variables_;
};

}  // namespace core::os
