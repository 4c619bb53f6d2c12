#include "core/base/broadcast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace core {
namespace {

using Channel = Broadcast<int>;

// What a subscriber reads until caught up: numbers, and "-N" for N lost.
std::string drain(Channel::Subscription& s) {
  std::string out;
  for (;;) {
    auto r = s.try_recv();
    if (std::holds_alternative<Channel::Empty>(r)) return out;
    if (!out.empty()) out += ' ';
    if (auto* v = std::get_if<int>(&r)) out += std::to_string(*v);
    else out += "-" + std::to_string(std::get<Channel::Lagged>(r).missed);
  }
}

TEST(Broadcast, LagAndDelivery) {
  struct Case {
    int sent_before_subscribe;
    int sent_after;
    std::string read;
  } cases[] = {
      {0, 0, ""},
      {5, 0, ""},             // nothing sent before subscribing is delivered
      {0, 3, "0 1 2"},
      {0, 4, "0 1 2 3"},      // exactly the capacity: nothing lost
      {0, 6, "-2 2 3 4 5"},   // two lost, then the oldest kept
      {2, 9, "-5 5 6 7 8"},
  };
  for (const auto& c : cases) {
    Channel ch(4);
    for (int i = 0; i < c.sent_before_subscribe; ++i) ch.send(-1);
    auto sub = ch.subscribe();
    for (int i = 0; i < c.sent_after; ++i) ch.send(i);
    EXPECT_EQ(drain(*sub), c.read) << c.sent_before_subscribe << "/" << c.sent_after;
    EXPECT_EQ(ch.held(), 0u) << c.sent_before_subscribe << "/" << c.sent_after;  // caught up: nothing kept
  }
}

TEST(Broadcast, SubscribersReadAtTheirOwnPace) {
  Channel ch(8);
  auto fast = ch.subscribe();
  ch.send(1);
  auto late = ch.subscribe();
  ch.send(2);
  EXPECT_EQ(drain(*fast), "1 2");
  ch.send(3);
  EXPECT_EQ(drain(*late), "2 3");
  EXPECT_EQ(drain(*fast), "3");
  late.reset();
  EXPECT_EQ(ch.subscriber_count(), 1u);
}

// Messages are let go as soon as no subscriber has them still to read, so a
// large message lives no longer than its slowest reader needs it.
TEST(Broadcast, KeepsOnlyWhatSomeSubscriberHasStillToRead) {
  using Shared = Broadcast<std::shared_ptr<int>>;
  Shared ch(4);
  auto fast = ch.subscribe();
  auto slow = ch.subscribe();
  auto first = std::make_shared<int>(1);
  const std::weak_ptr<int> first_alive = first;
  ch.send(std::move(first));
  ch.send(std::make_shared<int>(2));
  EXPECT_EQ(ch.held(), 2u);
  EXPECT_EQ(*std::get<std::shared_ptr<int>>(fast->try_recv()), 1);
  EXPECT_EQ(*std::get<std::shared_ptr<int>>(fast->try_recv()), 2);
  EXPECT_EQ(ch.held(), 2u);  // the slow one has read neither
  EXPECT_EQ(*std::get<std::shared_ptr<int>>(slow->try_recv()), 1);
  EXPECT_EQ(ch.held(), 1u);
  EXPECT_TRUE(first_alive.expired());
  slow.reset();  // leaving unread lets go of what only it needed
  EXPECT_EQ(ch.held(), 0u);

  for (int i = 0; i < 6; ++i) ch.send(std::make_shared<int>(i));
  EXPECT_EQ(ch.held(), 4u);  // still never more than the capacity
  EXPECT_EQ(std::get<Shared::Lagged>(fast->try_recv()).missed, 2u);
  EXPECT_EQ(ch.held(), 4u);  // being told of the lag reads nothing
  EXPECT_EQ(*std::get<std::shared_ptr<int>>(fast->try_recv()), 2);
  EXPECT_EQ(ch.held(), 3u);
  fast.reset();
  EXPECT_EQ(ch.held(), 0u);
  ch.send(std::make_shared<int>(9));  // nobody listens: nothing kept
  EXPECT_EQ(ch.held(), 0u);
}

// With a size function, the bytes held are capped too: a reader that stalls
// loses the oldest large messages, never the newest one.
TEST(Broadcast, KeepsAtMostItsBytesBeyondTheNewestMessage) {
  using Text = Broadcast<std::string>;
  Text ch(100, [](const std::string& m) { return m.size(); }, 10);
  auto reader = ch.subscribe();
  ch.send("aaaa");
  ch.send("bbbb");
  EXPECT_EQ(ch.held(), 2u);
  ch.send("cccc");  // 12 bytes would pass the 10
  EXPECT_EQ(ch.held(), 2u);
  ch.send(std::string(30, 'd'));  // larger than the budget alone: kept, and alone
  EXPECT_EQ(ch.held(), 1u);
  EXPECT_EQ(std::get<Text::Lagged>(reader->try_recv()).missed, 3u);
  EXPECT_EQ(std::get<std::string>(reader->try_recv()), std::string(30, 'd'));
  EXPECT_EQ(ch.held(), 0u);
  ch.send("ee");
  EXPECT_EQ(std::get<std::string>(reader->try_recv()), "ee");
}

// A take holds everything ready within the taker's bounds (though always one
// message when one is ready), after the count of those lost before it.
TEST(Broadcast, TakesWhatIsReadyInBatches) {
  using Text = Broadcast<std::string>;
  struct Case {
    std::vector<std::string> sent;
    std::size_t count, bytes;
    std::string takes;
  } cases[] = {
      {{}, 4, 100, ""},
      {{"a", "b", "c"}, 4, 100, "[a b c]"},
      {{"a", "b", "c"}, 2, 100, "[a b] [c]"},
      {{"aa", "bb", "cc"}, 4, 4, "[aa bb] [cc]"},
      {{"aaaaa", "b"}, 4, 4, "[aaaaa] [b]"},  // larger than the bytes alone: taken alone
      {{"a", "b", "c", "d", "e", "f"}, 8, 100, "-2 [c d e f]"},  // the capacity is 4
  };
  for (const auto& c : cases) {
    Text ch(4, [](const std::string& m) { return m.size(); }, 1000);
    auto sub = ch.subscribe();
    for (const auto& m : c.sent) ch.send(m);
    std::string takes;
    for (;;) {
      auto batch = sub->try_recv_all(c.count, c.bytes);
      if (batch.missed) takes += "-" + std::to_string(batch.missed) + " ";
      if (batch.messages.empty()) break;
      std::string joined;
      for (const auto& m : batch.messages) joined += (joined.empty() ? "" : " ") + m;
      takes += "[" + joined + "] ";
    }
    if (!takes.empty()) takes.pop_back();
    EXPECT_EQ(takes, c.takes) << c.count << "/" << c.bytes;
    EXPECT_EQ(ch.held(), 0u) << c.takes;  // caught up: nothing kept
  }
  // What another subscriber has still to read stays.
  Text ch(4);
  auto fast = ch.subscribe(), slow = ch.subscribe();
  ch.send("x");
  ch.send("y");
  EXPECT_EQ(fast->try_recv_all(8).messages.size(), 2u);
  EXPECT_EQ(ch.held(), 2u);
  EXPECT_EQ(slow->try_recv_all(1).messages, std::vector<std::string>{"x"});
  EXPECT_EQ(ch.held(), 1u);
}

TEST(Broadcast, NotifiesOnceWhenReady) {
  Channel ch(8);
  auto sub = ch.subscribe();
  int calls = 0;
  sub->notify_when_ready([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  ch.send(1);
  ch.send(2);
  EXPECT_EQ(calls, 1);  // one wake-up for the waiter, not one per message
  sub->notify_when_ready([&] { ++calls; });
  EXPECT_EQ(calls, 2);  // something is already there: at once
}

TEST(Broadcast, ConcurrentSendersShareOneOrder) {
  Channel ch(100000);
  auto a = ch.subscribe();
  auto b = ch.subscribe();
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) ch.send(t * 1000 + i);
    });
  for (auto& s : senders) s.join();
  std::string read_a = drain(*a);
  EXPECT_EQ(ch.held(), 4000u);  // b has read none of them yet
  EXPECT_EQ(read_a, drain(*b));
  EXPECT_EQ(ch.held(), 0u);
  EXPECT_EQ(std::count(read_a.begin(), read_a.end(), ' '), 3999);
}

}  // namespace
}  // namespace core
