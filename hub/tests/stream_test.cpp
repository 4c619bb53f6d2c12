// The live stream's pacing, against a socket whose writes the test completes.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "core/net/websocket.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server {
namespace {

// Holds every frame until the test lets it through, like a client that reads slowly.
class SlowSocket : public core::net::WebSocket {
 public:
  using WebSocket::send_text;
  void send_text(std::string text, std::function<void(bool)> sent) override {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(text), std::move(sent)});
  }
  void close() override {}
  void on_message(std::function<void(std::string_view, bool)>) override {}
  void on_close(std::function<void()> callback) override { closed_ = std::move(callback); }

  // Completes the oldest write; returns its frame.
  std::string deliver(bool ok = true) {
    std::unique_lock lock(mutex_);
    if (pending_.empty()) return "";
    auto out = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    out.second(ok);
    return out.first;
  }
  std::size_t in_flight() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  void client_gone() { closed_(); }

 private:
  std::mutex mutex_;
  std::deque<std::pair<std::string, std::function<void(bool)>>> pending_;
  std::function<void()> closed_;
};

class Stream : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = EventStore::open(dir.path());
    ASSERT_TRUE(db);
    TlsConfig tls{"", "", "tok", "audit"};
    state = AppState::create(tls, *db, nullptr);
  }
  void event(std::int64_t n) {
    HookEvent e{.id = n, .source_app = "a", .session_id = "", .hook_event_type = "t", .payload = n, .timestamp = n};
    state.broadcast(WsMessage{e});
  }
  core::testing::TempDir dir;
  AppState state;
};

TEST_F(Stream, OneFrameInFlightAndTheLagLine) {
  ASSERT_TRUE(state.db->insert({.source_app = "a", .session_id = "", .hook_event_type = "old", .payload = 0,
                                .timestamp = 1}));
  auto ws = std::make_shared<SlowSocket>();
  routes::handle_ws(state, ws);
  EXPECT_EQ(state.tx->subscriber_count(), 1u);
  EXPECT_EQ(ws->in_flight(), 1u);
  for (int i = 1; i <= 1030; ++i) event(i);
  EXPECT_EQ(ws->in_flight(), 1u);  // nothing piles up beside the frame being written

  ::testing::internal::CaptureStderr();
  EXPECT_NE(ws->deliver().find(R"("hook_event_type":"old")"), std::string::npos);  // the backlog first
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WS client lagged \u2014 dropped 6 messages\n");
  std::string first_live = ws->deliver();
  EXPECT_NE(first_live.find(R"("id":7,)"), std::string::npos) << first_live;  // the oldest still kept
  std::string last;
  while (ws->in_flight() > 0) last = ws->deliver();
  EXPECT_NE(last.find(R"("id":1030,)"), std::string::npos) << last;

  event(2000);  // caught up: the next broadcast goes straight out
  EXPECT_NE(ws->deliver().find(R"("id":2000,)"), std::string::npos);
}

TEST_F(Stream, FailedWriteOrClosedClientEndsTheSubscription) {
  for (bool by_close : {false, true}) {
    auto ws = std::make_shared<SlowSocket>();
    routes::handle_ws(state, ws);
    event(1);
    ASSERT_EQ(state.tx->subscriber_count(), 1u);
    if (by_close) ws->client_gone();
    else ws->deliver(false);
    EXPECT_EQ(state.tx->subscriber_count(), 0u) << by_close;
    ws->deliver();
  }
}

}  // namespace
}  // namespace pellmoor::server
