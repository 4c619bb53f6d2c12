#pragma once
// The state the hub's three servers share: both tokens, the event store, the
// optional audit store, the live stream's broadcast channel and the gate its
// clients write through. Copies share the stores, the channel and the gate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/broadcast.hpp"
#include "core/base/clock.hpp"
#include "core/net/websocket.hpp"
#include "hub/server/audit_db.hpp"
#include "hub/server/db.hpp"
#include "hub/server/models.hpp"
#include "hub/server/stream_gate.hpp"
#include "hub/server/tls.hpp"

namespace pellmoor::server {

// Every call to a worker, the VM manager or Gitea ends within this time,
// unless the hub is started with another.
inline constexpr std::chrono::milliseconds kOutgoingTimeout{10'000};

inline constexpr std::size_t kBroadcastCapacity = 1024;
// Frames a client that stopped reading can hold: beyond it, it loses the
// oldest, as it does past the capacity.
inline constexpr std::size_t kBroadcastBytes = std::size_t{64} << 20;

// A client of the live stream that loses messages is reported once an
// interval, with the sum lost, unless the hub is started with another.
inline constexpr std::chrono::milliseconds kLagReportInterval{60'000};

// A broadcast message as its stream frame (compact JSON), written once and
// shared by every subscriber, down to each socket's write queue.
using StreamFrame = core::net::SharedText;
struct StreamMessage {
  StreamFrame frame;
  // The stored event's id when the message is one, so a client that also
  // reads it from its backlog gets it once; 0 for any other message.
  std::int64_t event_id = 0;
};
using Broadcaster = core::Broadcast<StreamMessage>;

// Where a /stream client's backlog ends and its live messages begin. Stored
// events are broadcast in the order of their ids (by the store's writer,
// after each commit), and each subscriber learns the last event broadcast
// before it joined: its backlog is read up to that one, every later one
// reaches it live, and none comes both ways or out of turn.
class StreamOrder {
 public:
  // `last_event`: the newest event stored before, which no one broadcasts.
  explicit StreamOrder(std::int64_t last_event = 0) : last_event_(last_event) {}

  struct Joined {
    std::unique_ptr<Broadcaster::Subscription> sub;
    std::int64_t last_event = 0;  // the last event broadcast before; 0: none
  };
  Joined subscribe(Broadcaster& tx);
  // Broadcasts the event `id` as the message `make` builds, which is built
  // only when someone listens.
  void send(Broadcaster& tx, std::int64_t id, const std::function<StreamMessage()>& make);

 private:
  std::mutex mutex_;
  std::int64_t last_event_ = 0;
};

struct AppState {
  std::string token;
  std::string audit_token;
  std::shared_ptr<EventStore> db;
  std::shared_ptr<Broadcaster> tx;
  std::shared_ptr<AuditStore> audit_db;  // none when audit.db could not be opened
  std::chrono::milliseconds outgoing_timeout = kOutgoingTimeout;
  std::chrono::milliseconds lag_report_interval = kLagReportInterval;
  const core::Clock* clock = &core::SystemClock::instance();  // for the lag reports
  std::shared_ptr<StreamGate> gate{};  // the stream's writers
  std::shared_ptr<StreamOrder> order = std::make_shared<StreamOrder>();

  // The /stream clients write `io_threads` at a time, one per thread that
  // serves the requests beside them: on four I/O threads (eight cores),
  // beside 1 000 reading clients, ingest kept about 15 % of its rate with
  // every client writing at will, 30 % with 32 writers, 45 % with 8 and
  // 55-60 % with 4.
  static AppState create(const TlsConfig& tls, std::shared_ptr<EventStore> db, std::shared_ptr<AuditStore> audit_db,
                         unsigned io_threads, std::chrono::milliseconds outgoing_timeout = kOutgoingTimeout);

  // Hands the message to every live-stream subscriber; never blocks or fails.
  void broadcast(const WsMessage& message) const;
  // The same for a stored event, its payload sent on as its stored text.
  void broadcast(const StoredEvent& event) const;
};

}  // namespace pellmoor::server
