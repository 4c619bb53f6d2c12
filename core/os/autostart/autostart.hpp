#pragma once
// Launch at login: an entry that the desktop session starts when the user
// logs in.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace core::os {

struct AutostartEntry {
  std::string identifier;  // names the entry
  std::string name;        // shown by session managers
  std::filesystem::path executable;
  std::vector<std::string> args;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable(const AutostartEntry& entry) = 0;
  // Removing an entry that is not there succeeds.
  virtual Status disable(const std::string& identifier) = 0;
  virtual Result<bool> enabled(const std::string& identifier) const = 0;
};

}  // namespace core::os
