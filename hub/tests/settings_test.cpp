// Strict reading of the hub's settings record.

#include "hub/app/settings.hpp"

#include <gtest/gtest.h>

namespace pellmoor::commands {
namespace {

TEST(Settings, ReadingRules) {
  struct Case {
    const char* text;
    std::optional<Settings> expected;  // none: unreadable
  };
  const std::vector<Case> cases = {
      {R"({"agent_ports":{"Lockmere":5004,"x":0,"y":65535},"advertised_host":"hub.lan","retention_days":30})",
       Settings{{{"Lockmere", 5004}, {"x", 0}, {"y", 65535}}, "hub.lan", 30}},
      {R"({"agent_ports":{}})", Settings{{}, std::nullopt, std::nullopt}},
      {R"({"agent_ports":{},"advertised_host":null,"retention_days":null})", Settings{{}, std::nullopt, std::nullopt}},
      {R"({"agent_ports":{},"retention_days":0})", Settings{{}, std::nullopt, 0}},
      {R"({"agent_ports":{},"retention_days":4294967295})", Settings{{}, std::nullopt, 4294967295u}},
      {R"({"other":[1,2],"agent_ports":{"a":1}})", Settings{{{"a", 1}}, std::nullopt, std::nullopt}},
      {R"([{"a":1},"h",7])", Settings{{{"a", 1}}, "h", 7}},
      {R"([{"a":1},null,null])", Settings{{{"a", 1}}, std::nullopt, std::nullopt}},
      // Unreadable: not JSON, not a record, missing or bad members, repeated members.
      {"", std::nullopt},
      {"{", std::nullopt},
      {R"({"agent_ports":{}} x)", std::nullopt},
      {"null", std::nullopt},
      {"5", std::nullopt},
      {"{}", std::nullopt},
      {R"({"agent_ports":null})", std::nullopt},
      {R"({"agent_ports":[]})", std::nullopt},
      {R"({"agent_ports":{"a":70000}})", std::nullopt},
      {R"({"agent_ports":{"a":-1}})", std::nullopt},
      {R"({"agent_ports":{"a":80.0}})", std::nullopt},
      {R"({"agent_ports":{"a":"80"}})", std::nullopt},
      {R"({"agent_ports":{"a":null}})", std::nullopt},
      {R"({"agent_ports":{},"advertised_host":5})", std::nullopt},
      {R"({"agent_ports":{},"retention_days":-1})", std::nullopt},
      {R"({"agent_ports":{},"retention_days":4294967296})", std::nullopt},
      {R"({"agent_ports":{},"retention_days":1.5})", std::nullopt},
      {R"({"agent_ports":{},"retention_days":"7"})", std::nullopt},
      {R"({"agent_ports":{},"retention_days":1,"retention_days":2})", std::nullopt},
      {R"({"agent_ports":{},"agent_ports":{}})", std::nullopt},
      {R"([{"a":1},"h"])", std::nullopt},
      {R"([{"a":1},"h",7,8])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = parse_settings(c.text);
    if (c.expected) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().message();
      EXPECT_EQ(*read, *c.expected) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text;
    }
  }
}

}  // namespace
}  // namespace pellmoor::commands
