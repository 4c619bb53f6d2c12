/*
 * Counts the vault's secrets by origin outside the lock and swaps the result into the shared
 * gauges in one step, so a reader never sees a half-finished count.
 */
#include "vault/hub_link/metrics.hpp"

namespace lockmere::telemetry {

void GaugeData::recount(const std::vector<SecretMetadata>& secrets) {
  GaugeValues counted;
  for (const auto& secret : secrets) {
    switch (secret.origin) {
      case SecretOrigin::human: ++counted.human; break;
      case SecretOrigin::claude: ++counted.agent; break;
      case SecretOrigin::shared: ++counted.shared; break;
    }
  }
  counted.total = secrets.size();
  std::lock_guard lock(mutex_);
  // Carried over under the same lock as the write, or a set_unlocked() in between would be lost.
  counted.unlocked = values_.unlocked;
  values_ = counted;
}

}  // namespace lockmere::telemetry
