#include "hub/server/event_text.hpp"

#include <gtest/gtest.h>

#include "hub/server/stored_json.hpp"

namespace pellmoor::server {
namespace {

// Rows written from their stored text must read byte for byte as the records
// the store used to parse and write whole.
TEST(EventText, SameBytesAsWritingTheParsedRecord) {
  const HookEvent bare{.id = 7, .source_app = "a", .session_id = "", .hook_event_type = "t", .timestamp = 0};
  HookEvent full{.id = 9223372036854775807,
                 .source_app = "Lockmere \"payload\":null",
                 .session_id = "s\n\u00e9",
                 .hook_event_type = "payload",
                 .timestamp = -1,
                 .model_name = "",
                 .agent_id = "\x01",
                 .agent_type = "r"};
  HookEvent odd_bytes = bare;
  odd_bytes.source_app = "\xff\xfe";  // put there by another tool: replaced as the writer replaces it
  const std::string payloads[] = {
      R"({"a":[1,true,null],"payload":null})", R"([0,0])", R"("x")", R"(null)",
      R"({"b": 1, "a": 2})",  // not in compact form: written as its value would be
      "not json {",           // reads as an empty object
      "",
  };
  for (const HookEvent& event : {bare, full, odd_bytes}) {
    for (const auto& payload : payloads) {
      SCOPED_TRACE(event.source_app + " / " + payload);
      StoredEvent stored{event, payload};
      HookEvent parsed = event;
      parsed.payload = parse_stored_json(payload);

      std::string listed = "[";
      append_listed(listed, stored);
      EXPECT_EQ(listed, "[" + core::json::compact(to_json(parsed)));
      EXPECT_EQ(stream_frame(stored), core::json::compact(to_ordered_json(WsMessage{parsed})));
    }
  }
}

}  // namespace
}  // namespace pellmoor::server
