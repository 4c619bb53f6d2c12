// The live stream's pacing, against a socket whose writes the test completes.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <numeric>
#include <set>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/clock.hpp"
#include "core/net/websocket.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/server/routes.hpp"
#include "memory_probe.hpp"

namespace pellmoor::server {
namespace {

// Holds every frame until the test lets it through, like a client that reads slowly.
class SlowSocket : public core::net::WebSocket {
 public:
  using WebSocket::send_text;
  void send_text(core::net::SharedText text, std::function<void(bool)> sent) override {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(text), std::move(sent)});
  }
  void send_binary(std::string, std::function<void(bool)> sent) override {
    ADD_FAILURE() << "the stream sends text frames only";
    if (sent) sent(false);
  }
  void close() override {}
  void on_message(std::function<void(std::string_view, bool)>) override {}
  void on_close(std::function<void()> callback) override {
    std::lock_guard lock(mutex_);
    closed_ = std::move(callback);
  }

  // Completes the oldest write; returns its frame.
  std::string deliver(bool ok = true) {
    std::unique_lock lock(mutex_);
    if (pending_.empty()) return "";
    auto out = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    if (out.second) out.second(ok);
    return *out.first;
  }
  // The oldest frame not yet written, as queued.
  core::net::SharedText oldest() {
    std::lock_guard lock(mutex_);
    return pending_.empty() ? nullptr : pending_.front().first;
  }
  std::size_t in_flight() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  // As a real socket does when its peer goes: the close is told, and the
  // writes still queued complete as failed (and let go of their senders).
  void client_gone() {
    std::function<void()> closed;
    {
      std::lock_guard lock(mutex_);
      closed = std::exchange(closed_, nullptr);
    }
    if (closed) closed();
    while (in_flight() > 0) deliver(false);
  }
  // Runs the work at once, or with keep_timers() when the test fires them;
  // the pauses asked for are kept for the test.
  void defer(std::chrono::microseconds delay, std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(delay);
      if (keep_timers_ && delay > std::chrono::microseconds::zero()) {
        timers_.push_back(std::move(work));
        return;
      }
    }
    work();
  }
  void keep_timers() {
    std::lock_guard lock(mutex_);
    keep_timers_ = true;
  }
  // As if every wait asked for so far had passed.
  void fire_timers() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      due.swap(timers_);
    }
    for (auto& work : due) work();
  }
  std::vector<std::chrono::microseconds> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<core::net::SharedText, std::function<void(bool)>>> pending_;
  std::function<void()> closed_;
  std::vector<std::chrono::microseconds> pauses_;
  bool keep_timers_ = false;
  std::vector<std::function<void()>> timers_;
};

class Stream : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = EventStore::open(dir.path());
    ASSERT_TRUE(db);
    state = AppState::create(tls, *db, nullptr, 4);
  }
  // The same store, served as by `io_threads` I/O threads.
  void serve_with(unsigned io_threads) { state = AppState::create(tls, state.db, nullptr, io_threads); }
  void event(std::int64_t n, Json payload = nullptr) {
    if (payload.is_null()) payload = n;
    HookEvent e{.id = n, .source_app = "a", .session_id = "", .hook_event_type = "t", .payload = std::move(payload),
                .timestamp = n};
    state.broadcast(WsMessage{std::move(e)});
  }
  // Stores an event and broadcasts it, as POST /events does.
  std::int64_t stored_event(Json payload) {
    HookEvent e{.source_app = "a", .session_id = "", .hook_event_type = "t", .payload = std::move(payload),
                .timestamp = 1};
    auto id = state.db->insert(e);
    EXPECT_TRUE(id);
    e.id = id.value_or(0);
    state.broadcast(WsMessage{e});
    return *e.id;
  }
  // A client's socket, closed when the test ends as the connection would be.
  std::shared_ptr<SlowSocket> socket() { return sockets.emplace_back(std::make_shared<SlowSocket>()); }
  // Nothing the test started may keep the store beyond it: a store left
  // open would go on checkpointing a deleted directory.
  void TearDown() override {
    for (auto& ws : sockets) ws->client_gone();
    sockets.clear();
    EXPECT_EQ(state.db.use_count(), 1);
  }
  std::vector<std::shared_ptr<SlowSocket>> sockets;
  TlsConfig tls{"", "", "tok", "audit"};
  core::testing::TempDir dir;
  AppState state;
};

TEST_F(Stream, OneBatchInFlightAndTheLagLine) {
  ASSERT_TRUE(state.db->insert({.source_app = "a", .session_id = "", .hook_event_type = "old", .payload = 0,
                                .timestamp = 1}));
  serve_with(4);  // started over the store as it is: its events are every client's backlog
  auto ws = socket();
  routes::handle_ws(state, ws);
  EXPECT_EQ(state.tx->subscriber_count(), 1u);
  EXPECT_EQ(ws->in_flight(), 1u);
  for (int i = 1; i <= 1030; ++i) event(i);
  EXPECT_EQ(ws->in_flight(), 1u);  // nothing piles up beside the stored event's frame being written

  ::testing::internal::CaptureStderr();
  EXPECT_NE(ws->deliver().find(R"("hook_event_type":"old")"), std::string::npos);  // the backlog first
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WS client lagged \u2014 dropped 6 messages\n");
  EXPECT_EQ(ws->in_flight(), routes::kStreamBatchFrames);  // what was ready, up to a batch
  std::string first_live = ws->deliver();
  EXPECT_NE(first_live.find(R"("id":7,)"), std::string::npos) << first_live;  // the oldest still kept
  std::string last;
  while (ws->in_flight() > 0) {
    EXPECT_LE(ws->in_flight(), routes::kStreamBatchFrames);
    last = ws->deliver();
  }
  EXPECT_NE(last.find(R"("id":1030,)"), std::string::npos) << last;

  event(2000);  // caught up: the next broadcast goes straight out
  EXPECT_NE(ws->deliver().find(R"("id":2000,)"), std::string::npos);
}

TEST_F(Stream, FailedWriteOrClosedClientEndsTheSubscription) {
  for (bool by_close : {false, true}) {
    auto ws = socket();
    routes::handle_ws(state, ws);
    event(1);
    ASSERT_EQ(state.tx->subscriber_count(), 1u);
    if (by_close) ws->client_gone();
    else ws->deliver(false);
    EXPECT_EQ(state.tx->subscriber_count(), 0u) << by_close;
    ws->deliver();
  }
}

// With many clients each one waits after a write, the longer the more there
// are, up to a bound; with few it goes straight on. Every turn to write
// (the first, the wake-up's by a broadcast, the one after the write) is
// handed to the client's own thread, never run on the sender's; each write
// sets its turn's time limit.
TEST_F(Stream, ClientsPaceThemselvesByTheirNumber) {
  using std::chrono::microseconds;
  const microseconds now(0), limit = routes::kStreamTurnMost;
  struct Case {
    std::size_t clients;
    std::vector<microseconds> pauses;  // asked for from the start to the turn after the write
  } cases[] = {{1, {now, now, limit, now}},
               {3, {now, now, limit, now}},
               {4, {now, now, limit, microseconds(200), now}},
               {30, {now, now, limit, microseconds(1'500), now}},
               {5'000, {now, now, limit, routes::kStreamPaceMost, now}}};
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<Broadcaster::Subscription>> others;
    for (std::size_t i = 1; i < c.clients; ++i) others.push_back(state.tx->subscribe());
    auto ws = socket();
    routes::handle_ws(state, ws);
    event(static_cast<std::int64_t>(c.clients));  // ids grow from case to case, as stored ones do
    ws->deliver();
    EXPECT_EQ(ws->pauses(), c.pauses) << c.clients << " clients";
    ws->client_gone();
  }
}

// The id of an event frame, -1 for any other frame.
std::int64_t id_of(const std::string& frame) {
  constexpr std::string_view kHead = R"({"type":"event","data":{"id":)";
  if (!frame.starts_with(kHead)) return -1;
  return std::stoll(frame.substr(kHead.size(), 24));
}

// Every frame the client can be given now, as ids.
std::vector<std::int64_t> read_all(SlowSocket& ws) {
  std::vector<std::int64_t> ids;
  while (ws.in_flight() > 0) ids.push_back(id_of(ws.deliver()));
  return ids;
}

// Clients that wait for the writes of the test, from their first turn on.
std::vector<std::shared_ptr<SlowSocket>> clients_in_turns(AppState& state, std::size_t n,
                                                         const std::function<std::shared_ptr<SlowSocket>()>& socket) {
  std::vector<std::shared_ptr<SlowSocket>> clients;
  for (std::size_t i = 0; i < n; ++i) {
    clients.push_back(socket());
    clients.back()->keep_timers();
    routes::handle_ws(state, clients.back());
  }
  return clients;
}

// The clients that write at once, one per I/O thread (one on a machine of
// two cores).
constexpr unsigned kIoThreads[] = {1, 4};

// More clients than may write at once: the first to wake write, the others
// wait their turn and write as slots come free, skipping a client gone
// meanwhile; never more write at once, and every client gets every message
// in order.
TEST_F(Stream, AFewClientsWriteAtOnceTheOthersInTurn) {
  for (const unsigned writers : kIoThreads) {
    serve_with(writers);
    const std::size_t n = writers + 3;
    auto clients = clients_in_turns(state, n, [this] { return socket(); });
    auto writing = [&] {
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < n; ++i)
        if (clients[i]->in_flight() > 0) at.push_back(i);
      return at;
    };
    event(1);
    std::vector<std::size_t> expected(writers);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(writing(), expected) << writers;

    // Each write done hands its slot to the first client waiting, past the
    // one gone: the first two writes let in the first waiter and the third.
    clients[writers + 1]->client_gone();
    std::vector<std::vector<std::int64_t>> read(n);
    expected.push_back(writers);
    expected.push_back(writers + 2);
    for (int done = 0; done < 2; ++done) {
      const std::size_t first = writing().front();
      read[first].push_back(id_of(clients[first]->deliver()));
    }
    expected.erase(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(writing(), expected) << writers;

    event(2);
    event(3);
    for (int round = 0; round < 5; ++round) {
      for (std::size_t i = 0; i < n; ++i) {
        std::ranges::copy(read_all(*clients[i]), std::back_inserter(read[i]));
        clients[i]->fire_timers();  // its pause after the write: its next turn
        EXPECT_LE(writing().size(), writers);
      }
    }
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(read[i], i == writers + 1 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>({1, 2, 3}))
          << writers << " writers, client " << i;
    for (auto& ws : clients) ws->client_gone();
  }
}

// Clients that do not read hold every slot: once their turns' time has
// passed, the others write all the same.
TEST_F(Stream, ClientsThatDoNotReadGiveUpTheirTurnInTime) {
  for (const unsigned writers : kIoThreads) {
    serve_with(writers);
    auto stuck = clients_in_turns(state, writers, [this] { return socket(); });
    auto reader = clients_in_turns(state, 1, [this] { return socket(); }).front();
    event(1);
    for (auto& ws : stuck) EXPECT_EQ(ws->in_flight(), 1u);
    EXPECT_EQ(reader->in_flight(), 0u) << writers;
    for (auto& ws : stuck) ws->fire_timers();
    EXPECT_EQ(read_all(*reader), std::vector<std::int64_t>{1}) << writers;
    for (auto& ws : stuck) ws->client_gone();
    reader->client_gone();
  }
}

// The backlog is the store as it was when the client subscribed, read from
// the store a batch at a time as it is sent: later events come live only,
// deleted ones not at all once their batch was not yet read.
TEST_F(Stream, BacklogIsFixedWhenTheClientSubscribes) {
  const auto stored = static_cast<std::int64_t>(routes::kBacklogBatchFrames) + 2;
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < stored; ++i) ids.push_back(stored_event(i));
  auto ws = socket();
  routes::handle_ws(state, ws);
  EXPECT_EQ(ws->in_flight(), routes::kBacklogBatchFrames);
  ids.push_back(stored_event("later"));
  EXPECT_EQ(read_all(*ws), ids);

  auto second = socket();
  routes::handle_ws(state, second);
  ASSERT_TRUE(state.db->clear());
  state.broadcast(WsMessage{ClearAll{}});
  std::vector<std::int64_t> first_batch(ids.begin(), ids.begin() + routes::kBacklogBatchFrames);
  first_batch.push_back(-1);  // the batch already on its way, then clear_all
  EXPECT_EQ(read_all(*second), first_batch);
}

// An event whose frame was still being built as the client subscribed comes
// live as well as in the backlog: it is sent once, in its place in the backlog.
TEST_F(Stream, AnEventInTheBacklogAndTheChannelIsSentOnce) {
  HookEvent e{.source_app = "a", .session_id = "", .hook_event_type = "t", .payload = 0, .timestamp = 1};
  ASSERT_TRUE(state.db->insert(e));
  auto in_both = state.db->insert(e);
  ASSERT_TRUE(in_both);
  serve_with(4);
  auto ws = socket();
  routes::handle_ws(state, ws);
  e.id = *in_both;
  state.broadcast(WsMessage{e});  // its broadcast reaches the channel after the subscription
  const auto later = stored_event("later");
  EXPECT_EQ(read_all(*ws), (std::vector<std::int64_t>{*in_both - 1, *in_both, later}));
}

// A group of stored events is broadcast one by one after its commit, and
// clients join all along: each gets every event once and in the order of
// their ids, its backlog ending with the last one broadcast before it joined
// (the newest 300 of those), the rest live. A backlog of the newest stored
// would hold events still to come live, and the older ones would follow it.
TEST_F(Stream, ClientsJoiningWhileEventsAreBroadcastGetEachOnceInOrder) {
  constexpr std::int64_t kEvents = 400;
  const std::set<std::int64_t> join_after = {0, 1, 50, 150, 399, 400};  // broadcasts before a client joins
  std::vector<HookEvent> events(kEvents, HookEvent{.source_app = "a", .session_id = "", .hook_event_type = "t",
                                                   .payload = 0, .timestamp = 1});
  std::map<std::int64_t, std::shared_ptr<SlowSocket>> clients;
  std::promise<void> broadcast;
  state.db->insert_all(std::move(events), [&](core::Result<std::vector<InsertedRow>> rows) {
    std::int64_t sent = 0;
    auto join = [&] {
      if (!join_after.contains(sent)) return;
      clients[sent] = socket();
      routes::handle_ws(state, clients[sent]);
    };
    join();
    for (const InsertedRow& row : rows.value()) {
      state.broadcast(row.stored);
      ++sent;
      join();
    }
    broadcast.set_value();
  });
  broadcast.get_future().wait();

  std::map<std::int64_t, std::vector<std::int64_t>> read;
  for (bool more = true; more;) {
    more = false;
    for (auto& [before, ws] : clients) {
      auto ids = read_all(*ws);
      more = more || !ids.empty();
      std::ranges::copy(ids, std::back_inserter(read[before]));
    }
  }
  for (const std::int64_t before : join_after) {
    std::vector<std::int64_t> expected(static_cast<std::size_t>(kEvents - std::max<std::int64_t>(before - 300, 0)));
    std::iota(expected.begin(), expected.end(), std::max<std::int64_t>(before - 299, 1));
    EXPECT_EQ(read[before], expected) << "joined after " << before << " broadcasts";
  }
}

// Forty stored events of 2 MB, then forty broadcast, to three clients of which
// one never reads. Parsed and buffered whole, each client's backlog alone took
// about a gigabyte on its way out; now each client holds one frame, and the
// channel each broadcast frame once (80 MB here, kept for the client that reads
// nothing).
TEST_F(Stream, LargeEventsAndAClientThatNeverReads) {
  {
    HookEvent big{.source_app = "a", .session_id = "", .hook_event_type = "t",
                  .payload = Json(std::vector<int>(1'000'000, 0))};  // its tree is ten times its text
    for (int i = 0; i < 40; ++i) {
      big.timestamp = i;
      ASSERT_TRUE(state.db->insert(big));
    }
  }
  serve_with(4);
  const Json live_payload = std::string(2'000'000, 'x');
  testing::PeakGrowth peak;
  auto stuck = socket();
  routes::handle_ws(state, stuck);
  std::shared_ptr<SlowSocket> readers[] = {socket(), socket()};
  std::vector<std::int64_t> read[2];
  for (int r = 0; r < 2; ++r) routes::handle_ws(state, readers[r]);
  auto read_now = [&] {
    for (int r = 0; r < 2; ++r) std::ranges::copy(read_all(*readers[r]), std::back_inserter(read[r]));
  };
  read_now();
  for (int n = 41; n <= 80; ++n) {
    event(n, live_payload);
    read_now();
  }
  const std::size_t grown = peak.bytes();

  std::vector<std::int64_t> all(80);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(read[0], all);
  EXPECT_EQ(read[1], all);
  EXPECT_EQ(stuck->in_flight(), 1u);
  // What the client that never reads has still to read, within the channel's
  // byte budget: 64 MiB holds 33 of the 40 frames of 2 MB.
  EXPECT_EQ(state.tx->held(), 33u);
  EXPECT_LT(grown, 200 * testing::kMiB) << grown / testing::kMiB << " MiB";
  stuck->client_gone();
  EXPECT_EQ(state.tx->held(), 0u);
}

// 200 clients: 198 read after every 100 events, one reads only after a stall
// of 1 500 events each time, one never reads. The readers get every message,
// each frame the one text all of them share; the stalled client loses the
// oldest and is told once per interval with the sum; memory stays within the
// channel's bound instead of growing with the clients.
TEST_F(Stream, ManyClientsOneStalledOneNeverReading) {
  core::ManualClock clock(1'000);
  state.clock = &clock;
  state.lag_report_interval = std::chrono::milliseconds(100);
  std::vector<std::shared_ptr<SlowSocket>> readers;
  for (int i = 0; i < 198; ++i) readers.push_back(socket());
  auto stalled = socket(), stuck = socket();
  for (auto& ws : readers) routes::handle_ws(state, ws);
  routes::handle_ws(state, stalled);
  routes::handle_ws(state, stuck);
  ASSERT_EQ(state.tx->subscriber_count(), 200u);

  const Json payload = std::string(10'000, 'x');
  std::vector<std::vector<std::int64_t>> read(readers.size());
  std::vector<std::int64_t> stalled_read, stalled_expected;
  bool shared = true;
  testing::PeakGrowth peak;
  ::testing::internal::CaptureStderr();
  std::int64_t id = 0;
  for (int phase = 0; phase < 3; ++phase) {
    const std::int64_t first = id + 1;
    for (int round = 0; round < 15; ++round) {
      for (int n = 0; n < 100; ++n) event(++id, payload);
      shared = shared && readers.front()->oldest() && readers.front()->oldest() == readers.back()->oldest();
      for (std::size_t r = 0; r < readers.size(); ++r) std::ranges::copy(read_all(*readers[r]), std::back_inserter(read[r]));
    }
    // It took the phase's first event and stalled on it; the channel kept
    // the newest 1 024 for it.
    stalled_expected.push_back(first);
    for (std::int64_t n = id - 1023; n <= id; ++n) stalled_expected.push_back(n);
    if (phase == 2) clock.advance(100);
    std::ranges::copy(read_all(*stalled), std::back_inserter(stalled_read));
  }
  const std::size_t grown = peak.bytes();
  stalled->client_gone();
  stuck->client_gone();
  // 475 lost in each phase: the first phase's at once, the next two summed
  // into the report of the following interval. The client that never read
  // never saw a loss.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WS client lagged \u2014 dropped 475 messages\nWS client lagged \u2014 dropped 950 messages\n");

  std::vector<std::int64_t> all(static_cast<std::size_t>(id));
  std::iota(all.begin(), all.end(), 1);
  for (std::size_t r = 0; r < readers.size(); ++r) ASSERT_EQ(read[r], all) << "reader " << r;
  EXPECT_EQ(stalled_read, stalled_expected);
  EXPECT_TRUE(shared);
  // The channel's 1 024 frames of 10 KB are the bulk; a copy of each frame
  // per client, as many as a batch for 198 readers, would be over 100 MB.
  EXPECT_LT(grown, 60 * testing::kMiB) << grown / testing::kMiB << " MiB";
}

}  // namespace
}  // namespace pellmoor::server
