#pragma once
// The audit's steps of the canvas's start-up: the client from the hub's
// description of its audit channel into the slot, then the flusher, which
// runs whether audit is on or off.

#include <memory>

#include "canvas/terminal_audit/audit_client.hpp"
#include "canvas/terminal_audit/audit_sender.hpp"
#include "canvas/terminal_audit/flusher.hpp"

namespace tessaly::terminal_audit {

struct AuditStartOptions {
  AuditClientOptions client;
  FlusherOptions flusher;
};

// With a usable file, prints "[tessaly] Pellmoor audit client ready (port
// 4002)" (whatever port the file names); without one, nothing. Never fails.
std::unique_ptr<Flusher> start_audit(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot,
                                     AuditStartOptions options = {});

}  // namespace tessaly::terminal_audit
