#pragma once
// Desktop notifications: a title and an optional body, shown by the
// desktop's notification service. Implementations are safe to call from any
// thread.

#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace core::os {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Status notify(const std::string& title, const std::optional<std::string>& body) = 0;
};

}  // namespace core::os
