/*
 * Pins down how command arguments are decoded and the exact error texts a caller receives. Most
 * checks are rows of one table: each row builds an Args from a command and a JSON object, runs a
 * decoder on it and compares the text made by show. Two further tests cover a raw bytes payload
 * and records read through a schema. Because whole messages are compared, a change of wording in
 * the decoder shows up here.
 */
#include "core/shell/args.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace core::shell {
namespace {

using json::Json;

// Each case decodes one key and renders the outcome as text: the value, "absent",
// or the error text.
template <class T>
std::string show(const Decoded<T>& d) {
  // The branches are chosen at compile time, as no single conversion fits every type. Strings come
  // out bare, without JSON quotes, so an empty string renders as empty text; whatever reaches the
  // last branch must suit std::to_string.
  if (!d) return "error: " + d.error();
  if constexpr (std::is_same_v<T, std::string>) return *d;
  else if constexpr (std::is_same_v<T, Json>) return json::compact(*d);
  else if constexpr (std::is_same_v<T, bool>) return *d ? "true" : "false";
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return json::compact(Json(*d));
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) return json::compact(Json(*d));
  else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) return json::compact(Json(*d));
  else return std::to_string(*d);
}
// Chosen over the general template for optionals because it is more specialized. It sets "absent"
// apart from an error, then rewraps the inner value so that the general one renders it.
template <class T>
std::string show(const Decoded<std::optional<T>>& d) {
  if (!d) return "error: " + d.error();
  if (!*d) return "absent";
  return show(Decoded<T>(**d));
}

struct Case {
  const char* command;
  Json args;
  // Takes the finished Args, so that one table can mix decoders of different result types; each
  // turns its result into text itself.
  std::function<std::string(const Args&)> decode;
  std::string expected;
};

// The order matters twice: decoding yields the position, so "ApiKey" gives 1 and "Generic" gives
// 5, and the unknown-variant error lists the names in this order.
constexpr std::string_view kKinds[] = {"Password", "ApiKey", "SshKey", "Certificate", "EnvFile", "Generic"};
const VariantSchema kind_schema{"SecretKind", kKinds};

TEST(Args, DecodingAndItsTexts) {
  // These helpers take a key and return a decoder with the type fixed. The lambda keeps only the
  // pointer to the key, which is fine for the string literals used below.
  auto u32 = [](const char* k) { return [k](const Args& a) { return show(a.required<std::uint32_t>(k)); }; };
  // The rows show 65535 accepted and 70000 refused as out of range, while the string "4001" is a
  // type error: digits in a string are not converted.
  auto u16 = [](const char* k) { return [k](const Args& a) { return show(a.required<std::uint16_t>(k)); }; };
  // The lowest value is written below as -9223372036854775807LL - 1, because 9223372036854775808
  // does not fit a signed 64-bit literal before the minus is applied.
  auto i64 = [](const char* k) { return [k](const Args& a) { return show(a.required<std::int64_t>(k)); }; };
  auto opt_i64 = [](const char* k) { return [k](const Args& a) { return show(a.optional<std::int64_t>(k)); }; };
  // Optional covers only a missing or null value. A present but unsuitable one, such as -5 here,
  // is still an error and does not become "absent".
  auto opt_u64 = [](const char* k) { return [k](const Args& a) { return show(a.optional<std::uint64_t>(k)); }; };
  auto text = [](const char* k) { return [k](const Args& a) { return show(a.required<std::string>(k)); }; };
  auto opt_bool = [](const char* k) { return [k](const Args& a) { return show(a.optional<bool>(k)); }; };
  // A variant may arrive as its name or as a map from the name to null. Case counts, so "password"
  // is unknown, and {"Generic": 1} is refused because its content is not null.
  auto kind = [](const Args& a) { return show(a.required_variant("kind", kind_schema)); };
  // One wrong element fails the whole list, and the message quotes that element's value, not its
  // position.
  auto tags = [](const Args& a) { return show(a.required<std::vector<std::string>>("tags")); };
  // Each element must lie in 0 to 255, so 256 and -1 are out of range. An empty array is valid,
  // but a string is not taken as bytes.
  auto bytes = [](const Args& a) { return show(a.required<std::vector<std::uint8_t>>("data")); };
  auto fields = [](const Args& a) { return show(a.required<std::map<std::string, std::string>>("fields")); };
  auto any = [](const Args& a) { return show(a.required<Json>("settings")); };
  // Results come back in the order requested, not that of the object: token "", certPath "/c" and
  // host "h" give "h|/c|". The first problem in that order is reported too, so a missing certPath
  // hides the wrongly typed token.
  auto link = [](const Args& a) {
    auto v = a.required_strings({"host", "certPath", "token"});
    return v ? (*v)[0] + "|" + (*v)[1] + "|" + (*v)[2] : "error: " + v.error();
  };

  // Two kinds of error recur: "invalid value" when a number has the right JSON type but does not
  // fit, as with 4294967296 for u32, and "invalid type" when the JSON type is wrong, as with 5.5
  // for an integer. For a required key, null is a type error, whereas a missing key has its own
  // message.
  const std::vector<Case> cases = {
      {"update_retention_days", {{"days", 30}}, u32("days"), "30"},
      {"update_retention_days", {{"days", 4294967295u}}, u32("days"), "4294967295"},
      {"update_retention_days", {{"days", -1}}, u32("days"),
       "error: invalid args `days` for command `update_retention_days`: invalid value: integer `-1`, expected u32"},
      {"update_retention_days", {{"days", 4294967296u}}, u32("days"),
       "error: invalid args `days` for command `update_retention_days`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"update_retention_days", Json::object(), u32("days"),
       "error: invalid args `days` for command `update_retention_days`: command update_retention_days missing "
       "required key days"},
      {"update_retention_days", {{"days", nullptr}}, u32("days"),
       "error: invalid args `days` for command `update_retention_days`: invalid type: null, expected u32"},
      {"hub_configure", {{"port", 65535}}, u16("port"), "65535"},
      {"hub_configure", {{"port", 70000}}, u16("port"),
       "error: invalid args `port` for command `hub_configure`: invalid value: integer `70000`, expected u16"},
      {"hub_configure", {{"port", "4001"}}, u16("port"),
       "error: invalid args `port` for command `hub_configure`: invalid type: string \"4001\", expected u16"},
      {"get_metric_buckets", {{"bucketMinutes", 5.5}}, i64("bucketMinutes"),
       "error: invalid args `bucketMinutes` for command `get_metric_buckets`: invalid type: floating point `5.5`, "
       "expected i64"},
      {"get_metric_buckets", {{"bucketMinutes", -9223372036854775807LL - 1}}, i64("bucketMinutes"),
       "-9223372036854775808"},
      {"get_metric_buckets", {{"bucketMinutes", 9223372036854775808ULL}}, i64("bucketMinutes"),
       "error: invalid args `bucketMinutes` for command `get_metric_buckets`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"get_recent_events", {{"limit", nullptr}}, opt_i64("limit"), "absent"},
      {"get_recent_events", Json::object(), opt_i64("limit"), "absent"},
      {"add_secret", {{"expiresAt", -1}}, opt_i64("expiresAt"), "-1"},
      {"add_secret", {{"expiresAt", 1.5}}, opt_i64("expiresAt"),
       "error: invalid args `expiresAt` for command `add_secret`: invalid type: floating point `1.5`, expected i64"},
      {"get_drovel_workers", {{"ttlSecs", -5}}, opt_u64("ttlSecs"),
       "error: invalid args `ttlSecs` for command `get_drovel_workers`: invalid value: integer `-5`, expected u64"},
      {"get_drovel_workers", {{"all", "true"}}, opt_bool("all"),
       "error: invalid args `all` for command `get_drovel_workers`: invalid type: string \"true\", expected a "
       "boolean"},
      {"add_secret", {{"notes", ""}}, text("notes"), ""},
      {"add_secret", {{"notes", 3}}, text("notes"),
       "error: invalid args `notes` for command `add_secret`: invalid type: integer `3`, expected a string"},
      {"add_secret", {{"kind", "ApiKey"}}, kind, "1"},
      {"add_secret", {{"kind", {{"Generic", nullptr}}}}, kind, "5"},
      {"add_secret", {{"kind", "password"}}, kind,
       "error: invalid args `kind` for command `add_secret`: unknown variant `password`, expected one of "
       "`Password`, `ApiKey`, `SshKey`, `Certificate`, `EnvFile`, `Generic`"},
      {"add_secret", {{"kind", 2}}, kind,
       "error: invalid args `kind` for command `add_secret`: invalid type: integer `2`, expected enum SecretKind"},
      {"add_secret", {{"kind", {{"Generic", 1}}}}, kind,
       "error: invalid args `kind` for command `add_secret`: invalid type: map, expected enum SecretKind"},
      {"add_secret", {{"tags", {"a", "b"}}}, tags, R"(["a","b"])"},
      {"add_secret", {{"tags", {"a", 1}}}, tags,
       "error: invalid args `tags` for command `add_secret`: invalid type: integer `1`, expected a string"},
      {"add_secret", {{"tags", "a"}}, tags,
       "error: invalid args `tags` for command `add_secret`: invalid type: string \"a\", expected a sequence"},
      {"write_pane", {{"data", {0, 104, 255}}}, bytes, "[0,104,255]"},
      {"write_pane", {{"data", Json::array()}}, bytes, "[]"},
      {"write_pane", {{"data", {104, 256}}}, bytes,
       "error: invalid args `data` for command `write_pane`: invalid value: integer `256`, expected u8"},
      {"write_pane", {{"data", {-1}}}, bytes,
       "error: invalid args `data` for command `write_pane`: invalid value: integer `-1`, expected u8"},
      {"write_pane", {{"data", "hi"}}, bytes,
       "error: invalid args `data` for command `write_pane`: invalid type: string \"hi\", expected a sequence"},
      {"add_secret", {{"fields", {{"user", "u"}}}}, fields, R"({"user":"u"})"},
      {"add_secret", {{"fields", {{"user", true}}}}, fields,
       "error: invalid args `fields` for command `add_secret`: invalid type: boolean `true`, expected a string"},
      {"save_settings", {{"settings", {{"a", 1}}}}, any, R"({"a":1})"},
      {"save_pellmoor_config", {{"token", ""}, {"certPath", "/c"}, {"host", "h"}}, link, "h|/c|"},
      {"save_pellmoor_config", {{"host", "h"}, {"token", 1}}, link,
       "error: invalid args `certPath` for command `save_pellmoor_config`: command save_pellmoor_config missing "
       "required key certPath"},
  };
  // EXPECT lets the remaining rows run after a failure, and the arguments are printed to identify
  // the row.
  for (const auto& c : cases) EXPECT_EQ(c.decode(Args(c.command, c.args)), c.expected) << json::compact(c.args);
}

// A bytes payload has no keys to look up, so even an optional argument is an error here and not
// "absent", while object() gives an empty object.
TEST(Args, BytesPayloadFailsEveryArgument) {
  Args a("unlock_vault", Args::Bytes{"raw"});
  EXPECT_EQ(show(a.required<std::string>("password")),
            "error: invalid args `password` for command `unlock_vault`: command unlock_vault expected a value for "
            "key password but the IPC call used a bytes payload");
  // Compares just the first 45 characters, enough to show that the error names the argument; the
  // full wording is checked above.
  EXPECT_EQ(show(a.optional<std::int64_t>("limit")).substr(0, 45), "error: invalid args `limit` for command `unlo");
  EXPECT_TRUE(a.object().empty());
}

struct Window {
  std::string label;
  std::uint32_t width;
  // Ties the JSON names to the members; the static is built at the first call and shared
  // afterwards.
  static const json::RecordSchema<Window>& schema() {
    static const json::RecordSchema<Window> s{"Window",
                                              {json::field("label", &Window::label), json::field("width", &Window::width)}};
    return s;
  }
};

TEST(Args, RecordsUseTheirStrictReader) {
  auto ok = Args("save", {{"window", {{"label", "main"}, {"width", 680}}}}).required_record<Window>("window");
  // ASSERT stops the test here on failure, as the lines below dereference the result.
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->label, "main");
  EXPECT_EQ(ok->width, 680u);

  auto missing = Args("save", {{"window", {{"label", "main"}}}}).required_record<Window>("window");
  ASSERT_FALSE(missing);
  // Only the start is compared: the argument prefix comes first, then the record reader's own
  // message about the field.
  EXPECT_TRUE(missing.error().starts_with("invalid args `window` for command `save`: missing field `width`"))
      << missing.error();

  // With the whole record missing, the error is the same missing-key text that plain values get,
  // and no field is mentioned.
  auto absent = Args("save", Json::object()).required_record<Window>("window");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "invalid args `window` for command `save`: command save missing required key window");
}

}  // namespace
}  // namespace core::shell
