// Which live-stream frames become which interface events, and with what.

#include "canvas/hub_link/stream_events.hpp"

#include <gtest/gtest.h>

namespace tessaly::hub {
namespace {

using core::json::Json;

// Whether anything is emitted is told by event, not by payload, because a null payload is also a
// valid result.
struct FrameCase {
  const char* name;
  const char* frame;
  const char* event;  // nullptr: nothing emitted
  Json payload = nullptr;
};

class StreamEventTable : public ::testing::TestWithParam<FrameCase> {};

// The event name in the failure message is read only when the expectation fails, and then an event
// is present.
TEST_P(StreamEventTable, MapsKindsToEvents) {
  const auto& c = GetParam();
  auto event = stream_event(c.frame);
  if (c.event == nullptr) {
    EXPECT_FALSE(event) << event->name;
    return;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->name, c.event);
  EXPECT_EQ(event->payload, c.payload);
}

// An event name is the frame's type behind "pellmoor:", and the type must match in case. For the
// event kind the data key has to be there, though its value may be null: data of null emits a null
// payload, and no data key emits nothing. The clear_all kind is the exception, with a null payload
// whether data is absent or 5. A well-formed frame of a kind that is not relayed, such as
// goal.submitted, yields nothing, just as a broken frame does.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamEventTable,
    ::testing::Values(
        FrameCase{"Event", R"({"type":"event","data":{"id":7,"source_app":"cli"}})", "pellmoor:event",
                  Json{{"id", 7}, {"source_app", "cli"}}},
        FrameCase{"EventWithNullData", R"({"type":"event","data":null})", "pellmoor:event", nullptr},
        FrameCase{"EventWithoutData", R"({"type":"event"})", nullptr},
        FrameCase{"BatchUpdate", R"({"type":"batch_update","data":{"event_ids":[1,2]}})", "pellmoor:batch_update",
                  Json{{"event_ids", {1, 2}}}},
        FrameCase{"ClearAllNeedsNoData", R"({"type":"clear_all"})", "pellmoor:clear_all", nullptr},
        FrameCase{"ClearAllIgnoresItsData", R"({"type":"clear_all","data":5})", "pellmoor:clear_all", nullptr},
        FrameCase{"WorkerUpdate", R"({"type":"worker_update","data":{"id":"w"}})", "pellmoor:worker_update",
                  Json{{"id", "w"}}},
        FrameCase{"TaskUpdateWithArrayData", R"({"type":"drovel_task_update","data":[1]})",
                  "pellmoor:drovel_task_update", Json::array({1})},
        FrameCase{"BoardUpdate", R"({"type":"board_update","data":{"action":"opened"}})", "pellmoor:board_update",
                  Json{{"action", "opened"}}},
        FrameCase{"GoalSubmittedStaysOnTheHub", R"({"type":"goal.submitted","data":{"goal_id":"g"}})", nullptr},
        FrameCase{"KindInOtherCase", R"({"type":"Event","data":{}})", nullptr},
        FrameCase{"NumericType", R"({"type":1,"data":{}})", nullptr}, FrameCase{"NoType", R"({"data":{}})", nullptr},
        FrameCase{"Array", R"([{"type":"event","data":{}}])", nullptr}, FrameCase{"NotJson", "event", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::hub
