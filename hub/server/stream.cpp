// GET /stream: the live stream. Each client first gets the latest stored
// events, then every broadcast message, one compact text frame each.

#include <mutex>

#include "core/base/log.hpp"
#include "core/base/log_throttle.hpp"
#include "core/net/websocket.hpp"
#include "hub/server/event_text.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

constexpr std::int64_t kBacklog = 300;

// Under a flood of events a slow client lags at nearly every frame it takes:
// one line per interval tells as much.
core::log::Throttle& lag_reports() {
  static core::log::Throttle throttle;
  return throttle;
}

// Moves stored events and then messages from one subscription to one client,
// a frame at a time: the next frame is read (from the store, or taken from the
// channel) only when the previous one has been written. So a client holds one
// frame in memory, however large the events, and a slow client falls behind in
// the channel (and loses the oldest messages there) instead of piling frames up.
class StreamTask : public std::enable_shared_from_this<StreamTask> {
 public:
  StreamTask(std::shared_ptr<core::net::WebSocket> ws, std::shared_ptr<Broadcaster::Subscription> sub,
             std::shared_ptr<EventStore> db, std::optional<IdRange> backlog)
      : ws_(std::move(ws)), sub_(std::move(sub)), db_(std::move(db)), backlog_(backlog) {}

  void start() {
    auto self = shared_from_this();
    ws_->on_close([self] { self->end(); });
    send_next();
  }

 private:
  void send_next() {
    std::unique_lock lock(mutex_);
    if (!sub_) return;
    if (auto frame = next_backlog_frame()) {
      lock.unlock();
      send(std::move(*frame));
      return;
    }
    for (;;) {
      auto received = sub_->try_recv();
      if (auto* lagged = std::get_if<Broadcaster::Lagged>(&received)) {
        if (auto held = lag_reports().admit())
          hub_log().warn("WS client lagged \u2014 dropped {} messages{}", lagged->missed,
                         core::log::Throttle::held_text(*held));
        continue;
      }
      if (auto* frame = std::get_if<StreamFrame>(&received)) {
        std::string text = **frame;  // the socket takes a copy of its own
        lock.unlock();
        send(std::move(text));
        return;
      }
      // Caught up: wait for the next broadcast. The wake-up may come at once,
      // so the lock is not held while registering.
      auto sub = sub_;
      lock.unlock();
      sub->notify_when_ready([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->send_next();
      });
      return;
    }
  }

  // The frame of the next stored event of the backlog, oldest first; none
  // once it is all sent. Events deleted meanwhile are skipped; a failed read
  // ends the backlog.
  std::optional<std::string> next_backlog_frame() {
    if (!backlog_) return std::nullopt;
    auto next = db_->first_event_in(*backlog_);
    if (!next || !*next) {
      if (!next) hub_log().warn("stream backlog: {}", next.error().message());
      backlog_.reset();
      return std::nullopt;
    }
    backlog_->first = (*next)->event.id.value_or(backlog_->last) + 1;
    return stream_frame(**next);
  }

  void send(std::string frame) {
    ws_->send_text(std::move(frame), [self = shared_from_this()](bool sent) {
      if (sent) self->send_next();
      else self->end();
    });
  }

  // The client is gone: stop taking messages for it.
  void end() {
    std::lock_guard lock(mutex_);
    sub_.reset();
  }

  std::mutex mutex_;
  std::shared_ptr<core::net::WebSocket> ws_;
  std::shared_ptr<Broadcaster::Subscription> sub_;
  std::shared_ptr<EventStore> db_;
  std::optional<IdRange> backlog_;  // the stored events still to send
};

}  // namespace

void handle_ws(const AppState& state, std::shared_ptr<core::net::WebSocket> ws) {
  // Subscribe before fixing the backlog, so nothing broadcast in between is
  // missed. An event stored and broadcast in that moment is sent twice: in the
  // backlog and live.
  std::shared_ptr<Broadcaster::Subscription> sub = state.tx->subscribe();
  auto backlog = state.db->recent_ids(kBacklog);
  if (!backlog) hub_log().warn("stream backlog: {}", backlog.error().message());
  std::make_shared<StreamTask>(std::move(ws), std::move(sub), state.db, backlog.value_or(std::nullopt))->start();
}

void add_stream_route(core::net::RouteSet& guarded, const AppState& state) {
  guarded.websocket("/stream", [state](const core::net::Request&, std::shared_ptr<core::net::WebSocket> ws) {
    handle_ws(state, std::move(ws));
  });
}

}  // namespace pellmoor::server::routes
