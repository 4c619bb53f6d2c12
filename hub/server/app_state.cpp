#include "hub/server/app_state.hpp"

#include "hub/server/event_text.hpp"

namespace pellmoor::server {

AppState AppState::create(const TlsConfig& tls, std::shared_ptr<EventStore> db, std::shared_ptr<AuditStore> audit_db,
                          std::chrono::milliseconds outgoing_timeout) {
  return AppState{tls.token, tls.audit_token, std::move(db), std::make_shared<Broadcaster>(
                      kBroadcastCapacity, [](const StreamMessage& m) { return m.frame->size(); }, kBroadcastBytes),
                  std::move(audit_db), outgoing_timeout};
}

void AppState::broadcast(const WsMessage& message) const {
  // The channel drops what nobody listens to: then the frame is not written at
  // all. A client that subscribes just after finds stored events in its backlog.
  if (tx->subscriber_count() == 0) return;
  const auto* event = std::get_if<HookEvent>(&message.kind);
  tx->send(StreamMessage{std::make_shared<const std::string>(core::json::compact(to_ordered_json(message))),
                         event ? event->id.value_or(0) : 0});
}

void AppState::broadcast(const StoredEvent& event) const {
  if (tx->subscriber_count() == 0) return;
  tx->send(StreamMessage{std::make_shared<const std::string>(stream_frame(event)), event.event.id.value_or(0)});
}

}  // namespace pellmoor::server
