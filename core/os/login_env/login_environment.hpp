#pragma once
// Variables of the user's login session: what programs started from the
// desktop see in their environment, now and after the next login. Callers
// treat a failure as harmless, so a session without a service manager
// only loses the variables.

#include <string>

#include "core/base/error.hpp"

namespace core::os {

class LoginEnvironment {
 public:
  virtual ~LoginEnvironment() = default;
  virtual Status set(const std::string& name, const std::string& value) = 0;
  virtual Status unset(const std::string& name) = 0;
};

}  // namespace core::os
