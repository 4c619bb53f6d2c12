#include "hub/server/app_state.hpp"

namespace pellmoor::server {

AppState AppState::create(const TlsConfig& tls, std::shared_ptr<EventStore> db, std::shared_ptr<AuditStore> audit_db,
                          std::chrono::milliseconds outgoing_timeout) {
  return AppState{tls.token, tls.audit_token, std::move(db), std::make_shared<Broadcaster>(
                      kBroadcastCapacity, [](const StreamFrame& f) { return f->size(); }, kBroadcastBytes),
                  std::move(audit_db), outgoing_timeout};
}

void AppState::broadcast(const WsMessage& message) const {
  // The channel drops what nobody listens to: then the frame is not written at
  // all. A client that subscribes just after finds stored events in its backlog.
  if (tx->subscriber_count() == 0) return;
  tx->send(std::make_shared<const std::string>(core::json::compact(to_ordered_json(message))));
}

}  // namespace pellmoor::server
