/*
 * Fills the slot if the hub's file yields a client, then starts the flusher with the queue and
 * that slot.
 */
#include "canvas/terminal_audit/audit_start.hpp"

#include <cstdio>

namespace tessaly::terminal_audit {

std::unique_ptr<Flusher> start_audit(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot,
                                     AuditStartOptions options) {
  if (auto client = AuditClient::from_config_file(options.client)) {
    // Set before the flusher's thread exists, so its first cycle finds the client.
    slot->set(std::make_shared<const AuditClient>(std::move(*client)));
    std::fputs("[tessaly] Pellmoor audit client ready (port 4002)\n", stdout);
    std::fflush(stdout);
  }
  return spawn_flusher(std::move(receiver), std::move(slot), options.flusher);
}

}  // namespace tessaly::terminal_audit
