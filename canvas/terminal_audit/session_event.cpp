#include "canvas/terminal_audit/session_event.hpp"

#include "canvas/terminal_audit/audit_client.hpp"

namespace tessaly::terminal_audit {

void send_session_event(const ClientSlot& slot, std::string session_id, std::string event_type,
                        core::json::Json payload) {
  const auto client = slot.get();
  if (!client) return;
  client->post_audit(kSourceApp, session_id, event_type, std::move(payload));
}

}  // namespace tessaly::terminal_audit
