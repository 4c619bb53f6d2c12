/*
 * Holds the hub's one logger, built at the first hub_log() call.
 */
#include "hub/server/hub_log.hpp"

namespace pellmoor::server {

const core::log::Logger& hub_log() {
  static const core::log::Logger log("pellmoor");
  return log;
}

}  // namespace pellmoor::server
