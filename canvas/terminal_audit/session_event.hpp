#pragma once
// The start and the end of a pane's shell go to the hub directly, not
// through the queue and the flusher, so they are not ordered with the
// pane's commands and output.

#include <string>

#include "canvas/terminal_audit/audit_sender.hpp"
#include "core/base/json.hpp"

namespace tessaly::terminal_audit {

inline constexpr const char* kSourceApp = "Tessaly";

// Returns at once: without a client (audit off) nothing is sent, and the
// post's outcome is never looked at.
void send_session_event(const ClientSlot& slot, std::string session_id, std::string event_type,
                        core::json::Json payload);

}  // namespace tessaly::terminal_audit
