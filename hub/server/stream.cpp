// GET /stream: the live stream. Each client first gets the latest stored
// events, then every broadcast message, one compact text frame each.

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/base/log.hpp"
#include "core/base/log_tally.hpp"
#include "core/net/websocket.hpp"
#include "hub/server/event_text.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

constexpr std::int64_t kBacklog = 300;

// Moves stored events and then messages from one subscription to one client.
// The next frames are read (from the store, or taken from the channel) only
// when the previous ones have been written: so a client holds one batch of
// stored events' frames (one frame when an event alone is larger than a
// batch's bytes), or one batch of broadcast frames shared with every other
// client, however large the events; and a slow client falls behind in the
// channel (and loses the oldest messages there) instead of piling frames up.
// Every frame ready when the client is is taken at once: the socket writes
// the batch together. Frames are taken and written only in the client's turn
// (StreamGate): so the requests the I/O threads serve beside the stream wait
// behind a few batches, not behind every client's.
class StreamTask : public std::enable_shared_from_this<StreamTask> {
 public:
  StreamTask(const AppState& state, std::shared_ptr<core::net::WebSocket> ws,
             std::shared_ptr<Broadcaster::Subscription> sub, std::optional<IdRange> backlog, std::int64_t backlog_end)
      : ws_(std::move(ws)), sub_(std::move(sub)), tx_(state.tx), db_(state.db), gate_(state.gate),
        backlog_(backlog), backlog_end_(backlog_end), lag_(state.lag_report_interval.count(), *state.clock) {}

  void start() {
    auto self = shared_from_this();
    ws_->on_close([self] { self->end(); });
    wait_turn();
  }

 private:
  using Pass = std::shared_ptr<StreamGate::Pass>;

  // Takes the next frames, on our own thread, once the gate lets us write:
  // at once when that is our own thread, as for the broadcast of an event
  // committed there, whose frame so goes out before the event's answer.
  void wait_turn() {
    gate_->enter(weak_from_this(), [weak = weak_from_this()](Pass pass) {
      auto self = weak.lock();
      if (!self) return;
      self->ws_->defer(std::chrono::microseconds::zero(), [weak, pass = std::move(pass)]() mutable {
        if (auto self = weak.lock()) self->send_next(std::move(pass));
      });
    });
  }

  void send_next(Pass pass) {
    std::unique_lock lock(mutex_);
    if (!sub_) return;
    if (auto frames = next_backlog_frames(); !frames.empty()) {
      lock.unlock();
      send(std::move(frames), std::move(pass));
      return;
    }
    auto batch = sub_->try_recv_all(kStreamBatchFrames, kStreamBatchBytes);
    report_lag(batch.missed ? lag_.add(batch.missed) : lag_.due());
    if (!batch.messages.empty()) {
      lock.unlock();
      if (auto frames = live_frames(std::move(batch.messages)); !frames.empty())
        return send(std::move(frames), std::move(pass));
      return send_next(std::move(pass));
    }
    // Caught up: wait for the next broadcast, which wakes us on the sender's
    // thread (the store's writer): the work is handed to our own. The wake-up
    // may come at once, so the lock is not held while registering.
    auto sub = sub_;
    lock.unlock();
    pass.reset();
    sub->notify_when_ready([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->wait_turn();
    });
  }

  // How long to wait after a write before taking the next frames. A client
  // that is behind waits as well: its next batch is the larger for it.
  std::chrono::microseconds pause() const {
    const auto pause = kStreamPacePerClient * static_cast<std::int64_t>(tx_->subscriber_count());
    return pause < kStreamPaceLeast ? std::chrono::microseconds::zero() : std::min(pause, kStreamPaceMost);
  }

  // The frames of the next stored events of the backlog, oldest first, a
  // batch's worth; none once it is all sent. Events deleted meanwhile are
  // skipped; a failed read ends the backlog.
  std::vector<StreamFrame> next_backlog_frames() {
    std::vector<StreamFrame> frames;
    if (!backlog_) return frames;
    auto next = db_->events_in(*backlog_, kBacklogBatchFrames, kBacklogBatchBytes);
    if (!next || next->empty()) {
      if (!next) hub_log().warn("stream backlog: {}", next.error().message());
      backlog_.reset();
      return frames;
    }
    backlog_->first = next->back().event.id.value_or(backlog_->last) + 1;
    for (const StoredEvent& stored : *next) frames.push_back(std::make_shared<const std::string>(stream_frame(stored)));
    return frames;
  }

  // The frames of broadcast messages, less the events of the backlog's
  // share: one whose frame was still being built as we subscribed reaches
  // us as well.
  std::vector<StreamFrame> live_frames(std::vector<StreamMessage> messages) const {
    std::vector<StreamFrame> frames;
    frames.reserve(messages.size());
    for (auto& message : messages) {
      if (message.event_id != 0 && message.event_id <= backlog_end_) continue;
      frames.push_back(std::move(message.frame));
    }
    return frames;
  }

  // Queues the frames together; the last one's completion gives the slot
  // back and, after the pause, waits for the next turn.
  void send(std::vector<StreamFrame> frames, Pass pass) {
    ws_->send_texts(std::move(frames), [self = shared_from_this(), pass](bool sent) {
      pass->release();
      if (!sent) return self->end();
      const auto pause = self->pause();
      if (pause == std::chrono::microseconds::zero()) return self->wait_turn();
      self->ws_->defer(pause, [weak = self->weak_from_this()] {
        if (auto self = weak.lock()) self->wait_turn();
      });
    });
    ws_->defer(kStreamTurnMost, [pass = std::move(pass)] { pass->release(); });
  }

  static void report_lag(std::optional<std::uint64_t> missed) {
    if (missed) hub_log().warn("WS client lagged \u2014 dropped {} messages", *missed);
  }

  // The client is gone: stop taking messages for it, and tell what it lost
  // since the last report.
  void end() {
    std::lock_guard lock(mutex_);
    if (!sub_) return;
    sub_.reset();
    report_lag(lag_.rest());
  }

  std::mutex mutex_;
  std::shared_ptr<core::net::WebSocket> ws_;
  std::shared_ptr<Broadcaster::Subscription> sub_;
  std::shared_ptr<Broadcaster> tx_;
  std::shared_ptr<EventStore> db_;
  std::shared_ptr<StreamGate> gate_;
  std::optional<IdRange> backlog_;  // the stored events still to send
  const std::int64_t backlog_end_;  // the last event broadcast before we subscribed: the rest come live
  core::log::Tally lag_;  // the messages this client lost, for its reports
};

}  // namespace

void handle_ws(const AppState& state, std::shared_ptr<core::net::WebSocket> ws) {
  // The backlog ends with the last event broadcast before the subscription,
  // not with the newest stored: an event stored but not yet broadcast (its
  // group's commit is being answered) comes live, after the older ones.
  auto joined = state.order->subscribe(*state.tx);
  auto backlog = state.db->recent_ids(kBacklog, joined.last_event);
  if (!backlog) hub_log().warn("stream backlog: {}", backlog.error().message());
  std::make_shared<StreamTask>(state, std::move(ws), std::move(joined.sub), backlog.value_or(std::nullopt),
                               joined.last_event)
      ->start();
}

void add_stream_route(core::net::RouteSet& guarded, const AppState& state) {
  guarded.websocket("/stream", [state](const core::net::Request&, std::shared_ptr<core::net::WebSocket> ws) {
    handle_ws(state, std::move(ws));
  });
}

}  // namespace pellmoor::server::routes
