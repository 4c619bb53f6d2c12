#include "canvas/terminal_audit/audit_sender.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace tessaly::terminal_audit {
namespace {

using namespace std::chrono_literals;

TEST(AuditSender, QueuesStampedChunksAndDropsWhenFull) {
  core::ManualClock clock(1'700'000'000'123);
  auto made = AuditState::make(clock, 2);
  const AuditSender& sender = made.state.sender;

  sender.push("pane-1", kInput, "");  // nothing to record
  sender.push("pane-1", kInput, "ls\r");
  clock.advance(5);
  sender.push("pane-2", kOutput, "hi\n", core::proc::InputEcho::by_program);
  sender.push("pane-3", kOutput, "dropped");  // the queue holds two

  auto first = made.receiver->try_pop();
  ASSERT_TRUE(first.item);
  EXPECT_EQ(first.item->session, "pane-1");
  EXPECT_EQ(first.item->data, "ls\r");
  EXPECT_EQ(first.item->direction, kInput);
  EXPECT_EQ(first.item->timestamp, 1'700'000'000'123u);
  EXPECT_EQ(first.item->echo, core::proc::InputEcho::terminal);

  auto second = made.receiver->try_pop();
  ASSERT_TRUE(second.item);
  EXPECT_EQ(second.item->session, "pane-2");
  EXPECT_EQ(second.item->timestamp, 1'700'000'000'128u);
  EXPECT_EQ(second.item->echo, core::proc::InputEcho::by_program);

  auto none = made.receiver->pop_for(1ms);
  EXPECT_FALSE(none.item);
  EXPECT_FALSE(none.closed);
}

TEST(AuditSender, ClockBeforeTheEpochStampsZero) {
  core::ManualClock clock(-5);
  auto made = AuditState::make(clock);
  made.state.sender.push("p", kOutput, "x");
  auto popped = made.receiver->try_pop();
  ASSERT_TRUE(popped.item);
  EXPECT_EQ(popped.item->timestamp, 0u);
}

TEST(AuditSender, ChannelClosesWhenTheLastSenderGoesAndKeepsWhatWasQueued) {
  core::ManualClock clock;
  auto made = AuditState::make(clock);
  auto receiver = made.receiver;
  {
    AuditSender copy = made.state.sender;
    copy.push("p", kInput, "a");
  }
  auto a = receiver->try_pop();  // one sender is left: open
  ASSERT_TRUE(a.item);
  EXPECT_EQ(a.item->data, "a");
  EXPECT_FALSE(receiver->try_pop().closed);

  made.state.sender.push("p", kInput, "b");
  { auto last = std::move(made); }
  auto b = receiver->pop_for(1s);
  ASSERT_TRUE(b.item);
  EXPECT_EQ(b.item->data, "b");
  auto end = receiver->pop_for(1s);
  EXPECT_FALSE(end.item);
  EXPECT_TRUE(end.closed);
}

TEST(AuditSender, SlotIsSharedByEveryCopy) {
  auto made = AuditState::make();
  AuditSender copy = made.state.sender;
  EXPECT_EQ(copy.client_slot(), made.slot);
  EXPECT_EQ(made.slot->get(), nullptr);
}

}  // namespace
}  // namespace tessaly::terminal_audit
