/*
 * Hands every caller the same logger.
 */
#include "vault/vault/vault_log.hpp"

namespace lockmere {

// Built on the first call, once even across threads.
const core::log::Logger& vault_log() {
  static const core::log::Logger log("lockmere");
  return log;
}

}  // namespace lockmere
