#include "hub/server/stored_json.hpp"

#include <gtest/gtest.h>

namespace pellmoor::server {
namespace {

using core::json::Json;

// Whatever the text, what is appended is what writing its parsed value gives;
// only text already in that form may skip the tree.
TEST(StoredJson, CopiedOnlyWhenAlreadyCompact) {
  struct Case {
    std::string text;
    bool compact;
  } cases[] = {
      {R"({"a":[1,-2,1.5,true,false,null,"x"],"b":{},"c":[]})", true},
      {R"([0,0,0])", true},
      {R"({"a":1,"ab":2,"b":{"a":null}})", true},
      {R"("é\"\\\n\t\u0001/")", true},
      {"\"\x7f\"", true},
      {R"(0)", true},
      {R"(null)", true},
      {R"(18446744073709551615)", true},
      {R"(-9223372036854775808)", true},
      {R"(1.0)", true},
      {R"(1e+100)", true},
      {R"({"a": 1})", false},
      {R"( [1])", false},
      {R"([1] )", false},
      {"[1,\n2]", false},
      {R"({"b":1,"a":2})", false},
      {R"({"ab":1,"a":2})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"b":1,"a":2}})", false},
      {R"([1e2])", false},
      {R"(1.50)", false},
      {R"(-0)", false},
      {R"(1E+100)", false},
      {R"(18446744073709551616)", false},
      {R"("\u0041")", false},
      {R"("\/")", false},
      {R"("\u00e9")", false},
      {R"("\u007f")", false},
      {R"("\f")", true},
      {R"("\u000c")", false},
      {"not json {", false},
      {"", false},
      {R"({"a":1} x)", false},
      {R"([1,])", false},
      {"\"\xff\"", false},
      {"[\"\xc3\"]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_compact_json(c.text), c.compact);
    std::string out = "prefix";
    append_stored_json(out, c.text);
    EXPECT_EQ(out, "prefix" + core::json::compact(parse_stored_json(c.text)));
  }
}

TEST(StoredJson, TextThatIsNotJsonReadsAsAnEmptyObject) {
  for (const char* text : {"not json {", "", "{\"a\":", "\"\xff\""}) {
    EXPECT_EQ(parse_stored_json(text), Json::object()) << text;
  }
  EXPECT_EQ(parse_stored_json(R"({"b":[1]})"), Json({{"b", {1}}}));
}

}  // namespace
}  // namespace pellmoor::server
