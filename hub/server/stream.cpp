// GET /stream: the live stream. Each client first gets the latest stored
// events, then every broadcast message, one compact text frame each.

#include <mutex>

#include "core/base/log.hpp"
#include "core/net/websocket.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

constexpr std::int64_t kBacklog = 300;

// Moves messages from one subscription to one client, a frame at a time: the
// next frame is taken only when the previous one has been written, so a slow
// client falls behind in the channel (and loses the oldest messages there)
// instead of piling frames up in memory.
class StreamTask : public std::enable_shared_from_this<StreamTask> {
 public:
  StreamTask(std::shared_ptr<core::net::WebSocket> ws, std::shared_ptr<Broadcaster::Subscription> sub,
             std::vector<std::string> backlog)
      : ws_(std::move(ws)), sub_(std::move(sub)), backlog_(std::move(backlog)) {}

  void start() {
    auto self = shared_from_this();
    ws_->on_close([self] { self->end(); });
    send_next();
  }

 private:
  void send_next() {
    std::unique_lock lock(mutex_);
    if (!sub_) return;
    if (next_backlog_ < backlog_.size()) {
      std::string frame = std::move(backlog_[next_backlog_++]);
      lock.unlock();
      send(std::move(frame));
      return;
    }
    backlog_.clear();
    for (;;) {
      auto received = sub_->try_recv();
      if (auto* lagged = std::get_if<Broadcaster::Lagged>(&received)) {
        hub_log().warn("WS client lagged \u2014 dropped {} messages", lagged->missed);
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
  std::vector<std::string> backlog_;
  std::size_t next_backlog_ = 0;
};

}  // namespace

void handle_ws(const AppState& state, std::shared_ptr<core::net::WebSocket> ws) {
  // Subscribe before reading the backlog, so nothing broadcast in between is missed.
  std::shared_ptr<Broadcaster::Subscription> sub = state.tx->subscribe();
  std::vector<std::string> backlog;
  if (auto events = state.db->get_recent(kBacklog)) {
    for (auto& e : *events) backlog.push_back(core::json::compact(to_ordered_json(WsMessage{std::move(e)})));
  }
  std::make_shared<StreamTask>(std::move(ws), std::move(sub), std::move(backlog))->start();
}

void add_stream_route(core::net::RouteSet& guarded, const AppState& state) {
  guarded.websocket("/stream", [state](const core::net::Request&, std::shared_ptr<core::net::WebSocket> ws) {
    handle_ws(state, std::move(ws));
  });
}

}  // namespace pellmoor::server::routes
