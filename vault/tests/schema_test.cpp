/*
 * Fixes the text and JSON forms of the vault's record types. Kinds are strict: an unknown text is
 * an error. Origins are lenient and fall back to human. Records are compared as compact JSON text,
 * so a change in key names, key order or the treatment of absent values fails here.
 */
#include <gtest/gtest.h>

#include "vault/vault/schema.hpp"

namespace lockmere {
namespace {

using core::json::Json;

TEST(SecretKind, TextForms) {
  // The list is written out by hand, so a new kind is tested only once it is added here.
  for (auto kind : {SecretKind::Password, SecretKind::ApiKey, SecretKind::SshKey, SecretKind::Certificate,
                    SecretKind::EnvFile, SecretKind::Generic}) {
    auto back = kind_from_text(to_text(kind));
    ASSERT_TRUE(back) << to_text(kind);
    EXPECT_EQ(*back, kind);
    EXPECT_EQ(*kind_from_json(Json(std::string(to_text(kind)))), kind);
  }
  EXPECT_EQ(to_text(SecretKind::ApiKey), "ApiKey");
  // Matching is exact: case, an underscore, an inner blank and a trailing blank each make the text
  // unknown, and the error repeats it unchanged.
  for (std::string bad : {"apikey", "API_KEY", "Api Key", "ApiKey ", ""}) {
    auto r = kind_from_text(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "Unknown kind: " + bad);
  }
}

TEST(SecretKind, FromJsonNamesTheAcceptedForms) {
  const std::string accepted = "expected one of `Password`, `ApiKey`, `SshKey`, `Certificate`, `EnvFile`, `Generic`";
  auto r = kind_from_json(Json("apikey"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown variant `apikey`, " + accepted);
  // A number or null is an error too and doesn't fall back to Generic.
  EXPECT_FALSE(kind_from_json(Json(3)));
  EXPECT_FALSE(kind_from_json(Json(nullptr)));
}

TEST(SecretOrigin, OnlyExactLowerCaseNamesLeaveHuman) {
  // Unknown text never raises an error. "Claude" becomes human because case counts, so a misspelt
  // origin can't pass for claude or shared.
  const std::pair<std::string, SecretOrigin> cases[] = {
      {"claude", SecretOrigin::claude}, {"shared", SecretOrigin::shared}, {"human", SecretOrigin::human},
      {"Claude", SecretOrigin::human},  {"CLAUDE", SecretOrigin::human},  {"Shared", SecretOrigin::human},
      {"", SecretOrigin::human},        {"robot", SecretOrigin::human},
  };
  for (const auto& [text, origin] : cases) EXPECT_EQ(origin_from_text(text), origin) << text;
  for (auto o : {SecretOrigin::human, SecretOrigin::claude, SecretOrigin::shared})
    EXPECT_EQ(origin_from_text(to_text(o)), o);
}

TEST(RecordJson, AbsentValuesAreNullAndListsStayArrays) {
  SecretMetadata m{.id = "i", .name = "n", .kind = SecretKind::SshKey, .created_at = 5, .updated_at = 6};
  // An unset optional is written as null and an empty tag list as [], so the keys are there
  // whatever the record holds.
  EXPECT_EQ(core::json::compact(to_json(m)),
            R"({"id":"i","name":"n","kind":"SshKey","tags":[],"ai_accessible":false,"created_at":5,)"
            R"("updated_at":6,"last_accessed":null,"expires_at":null,"notes":"","icon":null,"origin":"human"})");
  m.tags = {"a", "b"};
  m.last_accessed = 7;
  m.icon = "k";
  m.origin = SecretOrigin::shared;
  auto j = to_json(m);
  EXPECT_EQ(core::json::compact(j["tags"]), R"(["a","b"])");
  EXPECT_EQ(j["last_accessed"], 7);
  EXPECT_EQ(j["icon"], "k");
  EXPECT_EQ(j["origin"], "shared");

  EXPECT_EQ(core::json::compact(to_json(Project{.id = "p", .name = "P", .color = "#0a84ff", .created_at = 1})),
            R"({"id":"p","name":"P","path":null,"color":"#0a84ff","created_at":1})");
  EXPECT_EQ(core::json::compact(to_json(AuditEntry{.id = 3, .secret_name = "n", .action = "read", .caller = "ui",
                                                   .timestamp = 9})),
            R"({"id":3,"secret_id":null,"secret_name":"n","action":"read","caller":"ui","agent_id":null,"timestamp":9})");
}

TEST(RecordJson, PayloadReading) {
  auto ok = payload_from_json(Json::parse(R"({"fields":{"user":"u","password":"p"}})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->fields, (FieldMap{{"user", "u"}, {"password", "p"}}));
  // The fields come out in key order, password before user, although they were read the other way
  // round.
  EXPECT_EQ(core::json::compact(to_json(*ok)), R"({"fields":{"password":"p","user":"u"}})");
  // In turn: no fields key, fields as an array, a value that isn't a string, and two inputs that
  // aren't objects. Each must give an error result and not throw.
  for (const char* bad : {R"({})", R"({"fields":[]})", R"({"fields":{"a":1}})", R"([])", R"("x")"})
    EXPECT_FALSE(payload_from_json(Json::parse(bad))) << bad;
  EXPECT_EQ(payload_from_json(Json::object()).error().message(), "missing field `fields`");
}

}  // namespace
}  // namespace lockmere
