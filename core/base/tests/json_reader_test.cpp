/*
 * Tests the way from JSON text to C++ structs: parse_strict builds a tree of nodes that remember
 * their positions, and read_as fills a struct from a node by the struct's own RecordSchema. Most
 * tests are tables of an input beside the exact message or value expected, so changing a message's
 * wording means changing its rows here. The query form takes a shorter way: read_form fills a
 * record straight from pairs of texts, with no nodes and so no positions.
 */
#include "core/base/json_reader.hpp"

#include <gtest/gtest.h>

namespace core::json {
namespace {

// Covers the ways a field can be bound. `name` and `payload` are required, though a Json member
// accepts null as its value. The std::optional members may be missing or null. `status` may be
// missing, which gives "idle", but null is refused since it is not a string.
struct Event {
  std::string name;
  Json payload;
  std::optional<std::uint16_t> port;
  std::optional<std::int64_t> at;
  std::string status;

  // Built once, on the first call, and shared from then on. The order of the fields matters: a
  // record given as an array is matched to them by position.
  static const RecordSchema<Event>& schema() {
    static const RecordSchema<Event> s{"Event",
                                       {field("name", &Event::name),
                                        field("payload", &Event::payload),
                                        field("port", &Event::port),
                                        field("at", &Event::at),
                                        field("status", &Event::status).or_default("idle")}};
    return s;
  }
};

// Folds both stages into one text for the tables. The "syntax: " prefix keeps a mistake in a
// test's own JSON from passing for a refusal by the schema.
template <class T = Event>
std::string read_error(std::string_view text) {
  auto node = parse_strict(text);
  if (!node) return "syntax: " + node.error().message();
  auto record = read_as<T>(*node);
  return record ? "ok" : record.error().message();
}

TEST(ParseStrict, SyntaxErrorsNameTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {R"({"url":"a"} x)", "trailing characters at line 1 column 13"},
      {"{\"k\":\"a\xc3\xb1" "b\"} x", "trailing characters at line 1 column 14"},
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
      {std::string(309, '9'), "number out of range at line 1 column 309"},
  };
  // The 200 open brackets fail at column 129, so the nesting limit stops the parser well before
  // the end of the text. Numbers fail once they no longer fit a double, whose largest value is
  // about 1.8e308: 309 nines are too many, while the next test reads 308.
  for (const auto& c : cases) {
    auto r = parse_strict(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

TEST(ParseStrict, KeepsValuesExactly) {
  // The integers sit at the edges of 64 bits: 2^64 - 1 can only be held unsigned, and -2^63 only
  // signed. `s` appears twice on purpose.
  auto r = parse_strict(" {\"s\":\"\\u00e9\\ud83d\\ude00\",\"big\":18446744073709551615,\"neg\":-9223372036854775808,"
                        "\"f\":1.5e2,\"a\":[true,null],\"s\":\"again\",\"wide\":" + std::string(308, '9') + "} ");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->members.size(), 7u);  // the repeated key is kept
  Json j = to_json(*r);
  EXPECT_EQ(j["s"], "again");        // last one wins in the plain value
  EXPECT_EQ(r->members[0].second.text, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(j["big"].get<uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(j["neg"].get<int64_t>(), INT64_MIN);
  EXPECT_DOUBLE_EQ(j["f"].get<double>(), 150.0);
  EXPECT_EQ(compact(j["a"]), "[true,null]");
  EXPECT_DOUBLE_EQ(j["wide"].get<double>(), 1e308);  // an integer too wide for 64 bits is a double
}

TEST(ParseStrict, PrettyTextIsThePlainValuesText) {
  // A node keeps members in source order with repeats, a plain value sorts them and keeps the
  // last, so pretty on a node has to do both itself. The text with three `k` must print `j` as
  // null first and then `k` as [4,"five"].
  const std::string texts[] = {
      "null", "true", "\"a\\\"b\\n\\u0001\\u00e9\"", "-0", "18446744073709551616", "1.5e2", "[]", "{}", "[[]]",
      R"({"value":"bench-secret-value"})",
      R"({"z":1,"a":{"y":[1,{"k":false},[]],"b":{}},"\u00e9":null,"Z":"x","":0})",
      R"({"k":1,"j":2,"k":{"n":3},"k":[4,"five"],"j":null})",
      R"([{"b":1,"a":2},"s",-3,2.25,[true,[null]]])",
  };
  for (const auto& t : texts) {
    auto r = parse_strict(t);
    ASSERT_TRUE(r) << t;
    EXPECT_EQ(pretty(*r), pretty(to_json(*r))) << t;
  }
}

TEST(ReadRecord, RulesAndMessages) {
  // A fault in a value is placed at the value's last byte: in `{"name":5` that is column 9. A
  // missing field is placed at the object's closing brace, and a repeated one at the end of its
  // second value. For a wrong type inside an array the prefix is the index from 0, so `2:` stands
  // for `port`.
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
  // An array must have a place for each field up to the last one without a default. Three elements
  // are too few for Event although `port` and `at` may be null; four are enough, because only
  // `status` is left off, and six are too many.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.expected) << c.text;
}

// The same faults read without positions or field paths when the record's
// messages are plain, including those of a converted member.
TEST(ReadRecord, PlainMessagesGiveTheBareReason) {
  // Messages::plain, the schema's last argument, is what drops the positions and the key prefixes.
  // An array that is too long also gets a wording of its own, without the record's name.
  struct Bare {
    std::string name;
    std::uint16_t port = 0;
    int twice = 0;
    static const RecordSchema<Bare>& schema() {
      static const RecordSchema<Bare> s{"Bare",
                                        {field("name", &Bare::name), field("port", &Bare::port),
                                         field("twice", &Bare::twice,
                                               [](const Json& v) -> Result<int> {
                                                 // The check comes before get<int>, so a text such as
                                                 // "2" ends in this message. The converter's words
                                                 // reach the caller as they are.
                                                 if (!v.is_number_integer()) return fail("not a whole number");
                                                 return 2 * v.get<int>();
                                               })},
                                        Messages::plain};
      return s;
    }
  };
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"name":"a","port":1,"twice":2,"more":0})", "ok"},
      {R"(["a",1,2])", "ok"},
      {R"({"port":1,"twice":2})", "missing field `name`"},
      {R"({"name":"a","name":"b","port":1,"twice":2})", "duplicate field `name`"},
      {R"({"name":1,"port":1,"twice":2})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"a","port":-1,"twice":2})", "invalid value: integer `-1`, expected u16"},
      {R"({"name":"a","port":1,"twice":"2"})", "not a whole number"},
      {R"(["a",2.5,2])", "invalid type: floating point `2.5`, expected u16"},
      {R"(["a",1])", "invalid length 2, expected struct Bare with 3 elements"},
      {R"(["a",1,2,3])", "invalid length 4, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct Bare"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Bare>(c.text), c.expected) << c.text;
}

TEST(ReadRecord, FillsBoundMembersWithValuesDefaultsAndAbsence) {
  // 65535 is the largest number a u16 holds. `at` and `status` are left out to show the two
  // outcomes of absence: an empty optional and the default.
  auto node = parse_strict(R"({"name":"n","payload":null,"port":65535})");
  ASSERT_TRUE(node);
  auto e = read_as<Event>(*node);
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_EQ(e->name, "n");
  EXPECT_TRUE(e->payload.is_null());  // a required JSON value may be null
  EXPECT_EQ(e->port, 65535u);
  EXPECT_FALSE(e->at);
  EXPECT_EQ(e->status, "idle");

  // With a single field the message must say "1 element", not "1 elements".
  struct Only {
    std::string url;
    static const RecordSchema<Only>& schema() {
      static const RecordSchema<Only> s{"Only", {field("url", &Only::url)}};
      return s;
    }
  };
  EXPECT_EQ(read_error<Only>("[]"), "invalid length 0, expected struct Only with 1 element at line 1 column 2");
}

// A record with a nested record, an optional nested record, a plain member
// read only when present, an integer read in a narrower range, and members
// filled by converters of a value and of a node.
struct Inner {
  std::string id;
  // The member's type sets the accepted range: 256 is refused as a u8 instead of wrapping round to
  // 0.
  std::uint8_t level = 0;
  static const RecordSchema<Inner>& schema() {
    static const RecordSchema<Inner> s{"Inner", {field("id", &Inner::id), field("level", &Inner::level)}};
    return s;
  }
};

// Splits at each single space, so two spaces in a row give an empty word between them.
Result<std::vector<std::string>> words(const Json& value) {
  if (!value.is_string()) return fail("expected words");
  std::vector<std::string> out;
  std::string text = value.get<std::string>();
  // The `<=` lets the loop run once more when `at` equals the size, so an empty text gives one
  // empty word and a trailing space gives a last empty one. For "x y", of size 3, `at` goes 0, 2,
  // 4 and the words are x and y.
  for (std::size_t at = 0; at <= text.size();) {
    // find gives npos when no space is left; min brings that down to the text's size, so the `end
    // + 1` below cannot overflow and ends the loop.
    auto end = std::min(text.find(' ', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Takes the node instead of a plain value because only the node knows its place. The place is that
// of the last byte: the `{}` in the long case below fills columns 114 and 115 and gives 1:115.
Result<std::string> position(const Node& node) {
  if (node.kind != Node::Kind::object) return fail("expected a map");
  return std::to_string(node.line) + ":" + std::to_string(node.column);
}

struct Outer {
  Inner inner;
  std::optional<Inner> spare;
  // `quiet`, `width` and `tags` are plain members bound with optional(): a missing key or a null
  // leaves the initial value given here, so these values act as the defaults.
  bool quiet = true;
  // Read as a u32 and then stored in an int, so the range checked is not the member's own: -1 is
  // refused, while 4000000000 is accepted and becomes 4000000000 - 2^32 = -294967296.
  int width = -1;
  std::vector<std::string> tags;
  std::optional<std::string> where;
  // Binding `inner` and `spare` takes nothing beyond field(), as Inner has a schema of its own; a
  // fault inside them gets both keys in front, as in `inner: level:`.
  static const RecordSchema<Outer>& schema() {
    static const RecordSchema<Outer> s{"Outer",
                                       {field("inner", &Outer::inner),
                                        field("spare", &Outer::spare),
                                        field("quiet", &Outer::quiet).optional(),
                                        field<std::uint32_t>("width", &Outer::width).optional(),
                                        field("tags", &Outer::tags, words).optional(),
                                        field("where", &Outer::where, position)}};
    return s;
  }
  // Puts the whole record into one line that a table row can state: id and level, the spare's id,
  // quiet, width, the tags each with a comma after it, and the position. A "-" stands for an
  // optional that is empty.
  std::string summary() const {
    std::string out = inner.id + "/" + std::to_string(inner.level) + "|" + (spare ? spare->id : "-") + "|" +
                      (quiet ? "quiet" : "loud") + "|" + std::to_string(width) + "|";
    for (const auto& t : tags) out += t + ",";
    return out + "|" + where.value_or("-");
  }
};

TEST(RecordSchema, BindsNestedOptionalAndConvertedMembers) {
  // Fields bound with optional() may be null in an array but not left off its end, unlike one with
  // or_default: `[["a",1]]` is refused for its length, while the same array filled up with five
  // nulls reads.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"inner":{"id":"a","level":3}})", "a/3|-|quiet|-1||-"},
      {R"({"inner":{"id":"a","level":3},"spare":null,"quiet":null,"width":null,"tags":null,"where":null})",
       "a/3|-|quiet|-1||-"},
      {R"({"inner":{"id":"a","level":3},"spare":{"id":"b","level":0},"quiet":false,"width":4000000000,)"
       R"("tags":"x y","where":{}})",
       "a/3|b|loud|-294967296|x,y,|1:115"},
      {R"([["a",1],null,null,null,null,null])", "a/1|-|quiet|-1||-"},
      {R"([["a",1]])", "invalid length 1, expected struct Outer with 6 elements at line 1 column 9"},
      // Each rule's refusal, with the key of the member at fault in front.
      {R"({})", "missing field `inner` at line 1 column 2"},
      {R"({"inner":{"id":"a"}})", "inner: missing field `level` at line 1 column 19"},
      {R"({"inner":{"id":"a","level":256}})", "inner: level: invalid value: integer `256`, expected u8 at line 1 column 30"},
      {R"({"inner":[],"spare":1})", "inner: invalid length 0, expected struct Inner with 2 elements at line 1 column 11"},
      {R"({"inner":{"id":"a","level":1},"spare":"b"})",
       "spare: invalid type: string \"b\", expected struct Inner at line 1 column 41"},
      {R"({"inner":{"id":"a","level":1},"quiet":1})", "quiet: invalid type: integer `1`, expected a boolean at line 1 column 39"},
      {R"({"inner":{"id":"a","level":1},"width":-1})", "width: invalid value: integer `-1`, expected u32 at line 1 column 40"},
      {R"({"inner":{"id":"a","level":1},"tags":[]})", "tags: expected words"},
      {R"({"inner":{"id":"a","level":1},"where":1})", "where: expected a map"},
      {R"({"inner":{"id":"a","level":1},"where":1,"where":2})", "duplicate field `where` at line 1 column 49"},
  };
  // Messages from a converter get the key in front but no position, as in `tags: expected words`.
  // In the last row the first `where` would already fail to convert, yet the repeat is what gets
  // reported, so repeats are looked for before that conversion.
  for (const auto& c : cases) {
    auto node = parse_strict(c.text);
    ASSERT_TRUE(node) << c.text;
    auto record = read_as<Outer>(*node);
    EXPECT_EQ(record ? record->summary() : record.error().message(), c.expected) << c.text;
  }
}

TEST(RecordSchema, ValuesThatNeedJsonAreRefusedFromAQuery) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A query carries only flat texts, so there is nothing a nested record could be read from; the
  // attempt ends in an error that names the key.
  auto record = Outer::schema().read_form(Pairs{{"inner", "x"}});
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(), "inner: expected a JSON value, not a query text");
}

TEST(RecordSchemaDeathTest, FaultsOfTheTableStopAtOnce) {
  // A key bound twice or a default of the wrong type is a mistake in the program, not in its
  // input, so building the schema ends the process instead of returning an error.
  struct Twice {
    std::string a;
    std::string b;
  };
  // The outer parentheses are needed: braces do not shield commas from the preprocessor, which
  // would otherwise split the schema into several macro arguments. The death happens in a child
  // process, so the second check still runs.
  EXPECT_DEATH((RecordSchema<Twice>{"Twice", {field("a", &Twice::a), field("a", &Twice::b)}}),
               "record Twice binds twice the key `a`");
  // The default is the int 3 for a std::string member. This compiles, so the mismatch has to be
  // caught when the schema is built.
  EXPECT_DEATH((RecordSchema<Twice>{"Twice", {field("a", &Twice::a), field("b", &Twice::b).or_default(3)}}),
               "record Twice has a default of another type for `b`");
}

TEST(ReadTexts, ASequenceOfTextsOrWhereItIsNot) {
  struct Case {
    std::string text;
    std::string read;  // the texts joined by "|", or the message
  } cases[] = {
      {"[]", ""},
      {R"(["a","b c"])", "a|b c"},
      {R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 7"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {R"(["a",null])", "1: invalid type: null, expected a string at line 1 column 9"},
      {R"(["a",["b"]])", "1: invalid type: sequence, expected a string at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto node = parse_strict(c.text);
    ASSERT_TRUE(node) << c.text;
    auto texts = read_texts(*node);
    std::string joined;
    // The test of `texts` in the loop's condition keeps a failed read from being dereferenced; the
    // message is compared instead. Its leading `1:` is the element's index from 0, so it means the
    // second one.
    for (std::size_t i = 0; texts && i < texts->size(); ++i) joined += (i ? "|" : "") + (*texts)[i];
    EXPECT_EQ(texts ? joined : texts.error().message(), c.read) << c.text;
  }
}

TEST(ReadForm, ConvertsAndRejects) {
  // The member's type decides how its text is read: "-5" fits the signed `limit` but not the
  // unsigned `ttl`, a bool takes only `true` or `false`, and an empty text is a valid string but
  // no integer.
  struct Query {
    std::string owner;
    std::optional<std::int64_t> limit;
    std::optional<std::uint64_t> ttl;
    std::optional<bool> all;
  };
  // Kept as a local object, since read_form is called on the schema itself and Query needs no
  // static schema() for that.
  const RecordSchema<Query> schema{"Query",
                                   {field("owner", &Query::owner),
                                    field("limit", &Query::limit),
                                    field("ttl", &Query::ttl),
                                    field("all", &Query::all)}};
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // As with JSON, unknown keys may repeat and a known one may not. Messages about a bad value do
  // not say which key it belonged to. Twenty nines go past the i64 limit of about 9.2e18, which
  // has its own message, apart from the one for a bad digit.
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
    auto q = schema.read_form(c.pairs);
    EXPECT_EQ(q ? "ok" : q.error().message(), c.expected);
  }
  // `ttl` is left out, so it must stay empty instead of turning into 0.
  Pairs good{{"owner", "o"}, {"limit", "-5"}, {"all", "true"}};
  auto q = schema.read_form(good);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->limit, -5);
  EXPECT_EQ(q->all, true);
  EXPECT_FALSE(q->ttl);
}

}  // namespace
}  // namespace core::json
