#include "hub/server/app_state.hpp"

#include <algorithm>
#include <limits>

#include "hub/server/event_text.hpp"
#include "hub/server/hub_log.hpp"

namespace pellmoor::server {

AppState AppState::create(const TlsConfig& tls, std::shared_ptr<EventStore> db, std::shared_ptr<AuditStore> audit_db,
                          unsigned io_threads, std::chrono::milliseconds outgoing_timeout) {
  AppState state{tls.token, tls.audit_token, std::move(db), std::make_shared<Broadcaster>(
                     kBroadcastCapacity, [](const StreamMessage& m) { return m.frame->size(); }, kBroadcastBytes),
                 std::move(audit_db), outgoing_timeout};
  state.gate = StreamGate::create(std::max(1u, io_threads));
  // What the store holds already is every stream client's backlog. (Rows
  // another program stores while the hub runs are nobody's until the hub's
  // next broadcast.)
  auto newest = state.db->recent_ids(1, std::numeric_limits<std::int64_t>::max());
  if (!newest) hub_log().warn("stream backlog: {}", newest.error().message());
  if (newest && *newest) state.order = std::make_shared<StreamOrder>((*newest)->last);
  return state;
}

StreamOrder::Joined StreamOrder::subscribe(Broadcaster& tx) {
  std::lock_guard lock(mutex_);
  return {tx.subscribe(), last_event_};
}

void StreamOrder::send(Broadcaster& tx, std::int64_t id, const std::function<StreamMessage()>& make) {
  std::unique_lock lock(mutex_);
  // The channel drops what nobody listens to: then the frame is not written
  // at all. A client that subscribes later finds the event in its backlog.
  if (tx.subscriber_count() == 0) {
    last_event_ = std::max(last_event_, id);
    return;
  }
  // Built outside the lock: a client that joins meanwhile gets the event live.
  lock.unlock();
  StreamMessage message = make();
  lock.lock();
  last_event_ = std::max(last_event_, id);
  tx.send(std::move(message));
}

void AppState::broadcast(const WsMessage& message) const {
  const auto frame = [&] {
    return std::make_shared<const std::string>(core::json::compact(to_ordered_json(message)));
  };
  const auto* event = std::get_if<HookEvent>(&message.kind);
  if (event && event->id) {
    order->send(*tx, *event->id, [&] { return StreamMessage{frame(), *event->id}; });
  } else if (tx->subscriber_count() > 0) {
    tx->send(StreamMessage{frame()});
  }
}

void AppState::broadcast(const StoredEvent& event) const {
  const std::int64_t id = event.event.id.value_or(0);
  order->send(*tx, id, [&] { return StreamMessage{std::make_shared<const std::string>(stream_frame(event)), id}; });
}

}  // namespace pellmoor::server
