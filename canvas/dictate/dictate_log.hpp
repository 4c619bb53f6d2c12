#pragma once
// The endpoint's own lines, under the canvas's log target: progress on
// standard output, failures on standard error.

#include "core/base/log.hpp"

namespace tessaly::dictate {

inline const core::log::Logger& dictate_log() {
  static const core::log::Logger logger("tessaly");
  return logger;
}

}  // namespace tessaly::dictate
