#include "core/base/json_reader.hpp"

#include <gtest/gtest.h>

namespace core::json {
namespace {

const RecordSpec kEvent{"Event",
                        {{"name", Type::text},
                         {"payload", Type::any},
                         {"port", Type::u16, Presence::optional},
                         {"at", Type::i64, Presence::optional},
                         {"status", Type::text, Presence::defaulted, "idle"}}};

std::string read_error(std::string_view text, const RecordSpec& spec = kEvent) {
  auto node = parse_strict(text);
  if (!node) return "syntax: " + node.error().message();
  auto fields = read_record(*node, spec);
  return fields ? "ok" : fields.error().message();
}

TEST(ParseStrict, SyntaxErrorsNameTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {R"({"url":"a"} x)", "trailing characters at line 1 column 13"},
      {"{\"a\":1,\n\"b\":}", "expected value at line 2 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({a:1})", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
      {R"({"n":1e400})", "number out of range at line 1 column 10"},
      {"-1e400", "number out of range at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto r = parse_strict(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

TEST(ParseStrict, KeepsValuesExactly) {
  auto r = parse_strict(" {\"s\":\"\\u00e9\\ud83d\\ude00\",\"big\":18446744073709551615,\"neg\":-9223372036854775808,"
                        "\"f\":1.5e2,\"a\":[true,null],\"s\":\"again\"} ");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->members.size(), 6u);  // the repeated key is kept
  Json j = to_json(*r);
  EXPECT_EQ(j["s"], "again");        // last one wins in the plain value
  EXPECT_EQ(r->members[0].second.text, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(j["big"].get<uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(j["neg"].get<int64_t>(), INT64_MIN);
  EXPECT_DOUBLE_EQ(j["f"].get<double>(), 150.0);
  EXPECT_EQ(compact(j["a"]), "[true,null]");
}

TEST(ReadRecord, RulesAndMessages) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"name":"a","payload":null})", "ok"},
      {R"({"name":"a","payload":{},"port":null,"at":null,"extra":[1,{"x":2}]})", "ok"},
      {R"({"payload":1})", "missing field `name` at line 1 column 13"},
      {R"({})", "missing field `name` at line 1 column 2"},
      {R"({"name":"a"})", "missing field `payload` at line 1 column 12"},
      {R"({"name":"a","name":"b","payload":1})", "duplicate field `name` at line 1 column 22"},
      {R"({"x":1,"x":2,"name":"a","payload":1})", "ok"},  // repeats of unknown keys are skipped
      {R"({"name":5,"payload":1})", "name: invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":null,"payload":1})", "name: invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","payload":1,"port":70000})", "port: invalid value: integer `70000`, expected u16 at line 1 column 36"},
      {R"({"name":"a","payload":1,"port":-1})", "port: invalid value: integer `-1`, expected u16 at line 1 column 33"},
      {R"({"name":"a","payload":1,"port":1.5})", "port: invalid type: floating point `1.5`, expected u16 at line 1 column 34"},
      {R"({"name":"a","payload":1,"at":9223372036854775808})", "at: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 48"},
      {R"({"name":"a","payload":1,"status":null})", "status: invalid type: null, expected a string at line 1 column 37"},
      {R"({"name":"a","payload":1,"status":[]})", "status: invalid type: sequence, expected a string at line 1 column 35"},
      {R"("text")", "invalid type: string \"text\", expected struct Event at line 1 column 6"},
      {R"(["a",1,null])", "invalid length 3, expected struct Event with 5 elements at line 1 column 12"},
      {R"(["a",1,null,5])", "ok"},  // a field with a default may be left off the end
      {R"(["a",1,null,5,"busy"])", "ok"},
      {R"(["a",1,null,5,"busy",0])", "invalid length 6, expected struct Event with 5 elements at line 1 column 23"},
      {R"(["a",{},"x",5,"busy"])", "2: invalid type: string \"x\", expected u16 at line 1 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.expected) << c.text;
}

TEST(ReadRecord, FieldsCarryValuesDefaultsAndAbsence) {
  auto node = parse_strict(R"({"name":"n","payload":null,"port":65535})");
  ASSERT_TRUE(node);
  auto f = read_record(*node, kEvent);
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(f->text("name"), "n");
  EXPECT_TRUE(f->has("payload"));  // a required JSON value may be null
  EXPECT_TRUE(f->any("payload").is_null());
  EXPECT_EQ(f->opt_u64("port"), 65535u);
  EXPECT_FALSE(f->has("at"));
  EXPECT_EQ(f->text("status"), "idle");

  const RecordSpec one{"Only", {{"url", Type::text}}};
  EXPECT_EQ(read_error("[]", one), "invalid length 0, expected struct Only with 1 element at line 1 column 2");
}

TEST(ReadForm, ConvertsAndRejects) {
  const RecordSpec spec{"Query",
                        {{"owner", Type::text},
                         {"limit", Type::i64, Presence::optional},
                         {"ttl", Type::u64, Presence::optional},
                         {"all", Type::boolean, Presence::optional}}};
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Pairs pairs;
    std::string expected;
  } cases[] = {
      {{{"owner", "a"}, {"x", "1"}, {"x", "2"}}, "ok"},
      {{{"owner", ""}, {"limit", "-5"}}, "ok"},
      {{}, "missing field `owner`"},
      {{{"owner", "a"}, {"limit", "1"}, {"limit", "2"}}, "duplicate field `limit`"},
      {{{"owner", "a"}, {"all", "1"}}, "provided string was not `true` or `false`"},
      {{{"owner", "a"}, {"ttl", "-5"}}, "invalid digit found in string"},
      {{{"owner", "a"}, {"limit", ""}}, "cannot parse integer from empty string"},
      {{{"owner", "a"}, {"limit", "12a"}}, "invalid digit found in string"},
      {{{"owner", "a"}, {"limit", "99999999999999999999"}}, "number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    auto f = read_form(c.pairs, spec);
    EXPECT_EQ(f ? "ok" : f.error().message(), c.expected);
  }
  Pairs good{{"owner", "o"}, {"limit", "-5"}, {"all", "true"}};
  auto f = read_form(good, spec);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->opt_i64("limit"), -5);
  EXPECT_EQ(f->opt_bool("all"), true);
  EXPECT_FALSE(f->has("ttl"));
}

}  // namespace
}  // namespace core::json
