// The hub's command surface: names, argument rules and the settings commands'
// effects on settings.json, through the shell's dispatcher.

#include <gtest/gtest.h>

#include "core/base/clock.hpp"
#include "core/sqlite/database.hpp"
#include "hub/server/retention.hpp"
#include "hub/tests/hub_commands_fixture.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::shell::CommandResult;

// What a reader gets when there is no usable settings file: it is missing, lacks agent_ports,
// holds a port out of range or is not a file. The host and the retention are left out rather than
// given as null.
const Json kDefaults = Json::parse(
    R"({"agent_ports":{"Lockmere":5004,"Murmelle":5003,"Neurovel":8076,"Tessaly":4000,"Thinkrel":8002}})");

// The answer before a round of health results has come in. The order of the array is part of what
// is tested, and HealthStatusCopiesTheLatestRound relies on it: index 0 is Lockmere and index 3 is
// Termvale.
const OrderedJson kSeededHealth = OrderedJson::parse(R"([
  {"name":"Lockmere","status":"unknown","detail":"checking…"},
  {"name":"Thinkrel","status":"unknown","detail":"checking…"},
  {"name":"Neurovel","status":"unknown","detail":"checking…"},
  {"name":"Termvale","status":"unknown","detail":"checking…"},
  {"name":"Murmelle","status":"unknown","detail":"checking…"},
  {"name":"Claude Code","status":"unknown","detail":"checking…"},
  {"name":"Tessaly","status":"unknown","detail":"checking…"}])");

// Converts to the error side of CommandResult, so one column of a table can hold either a JSON
// answer or a refusal.
std::unexpected<std::string> refused(std::string text) { return std::unexpected(std::move(text)); }

// Names match exactly: another case or a trailing space is a different command. In the refusal for
// "get_settings " the two spaces are the name's own and the one before "not found". A refused call
// must leave no settings.json behind.
TEST_F(HubCommands, NamesAndArgumentRules) {
  struct Case {
    std::string name;
    Json args;
    CommandResult expected;
    bool writes;  // settings.json exists afterwards
  };
  // The accepted range is that of an unsigned 32-bit number: 4294967295 passes and 4294967296 is
  // refused. Fractions, strings and null are refused by type, -1 by value.
  const std::string days = "invalid args `days` for command `update_retention_days`: ";
  // The columns in these texts count into the compact form of the settings value.
  // {"advertised_host":"h"} is 23 characters long, hence column 23, and [{},null] is 9. A refused
  // retention points at the end of the number, column 37, while a refused port gives no position.
  const std::string settings = "invalid args `settings` for command `save_settings`: ";
  // Settings may also come as an array, read by position as ports, host and retention. Such an
  // array needs exactly three elements, so two and four are both refused even though the extra or
  // absent ones would be null.
  const std::vector<Case> cases = {
      {"get_settings", Json::object(), kDefaults, false},
      {"get_settings", {{"unknown", 1}}, kDefaults, false},  // extra keys are ignored
      {"get_health_status", Json::object(), kSeededHealth, false},
      {"get_health_status", {{"all", true}}, kSeededHealth, false},
      {"get_health_Status", Json::object(), refused("command get_health_Status not found"), false},
      {"Get_settings", Json::object(), refused("command Get_settings not found"), false},
      {"get_settings ", Json::object(), refused("command get_settings  not found"), false},
      {"update_retention_days", {{"days", 7}}, Json(nullptr), true},
      {"update_retention_days", {{"days", 4294967295u}}, Json(nullptr), true},
      {"update_retention_days", Json::object(),
       refused(days + "command update_retention_days missing required key days"), false},
      {"update_retention_days", {{"days", nullptr}}, refused(days + "invalid type: null, expected u32"), false},
      {"update_retention_days", {{"days", -1}}, refused(days + "invalid value: integer `-1`, expected u32"), false},
      {"update_retention_days", {{"days", 4294967296u}},
       refused(days + "invalid value: integer `4294967296`, expected u32"), false},
      {"update_retention_days", {{"days", 1.5}}, refused(days + "invalid type: floating point `1.5`, expected u32"),
       false},
      {"update_retention_days", {{"days", "7"}}, refused(days + "invalid type: string \"7\", expected u32"), false},
      {"save_settings", {{"settings", {{"agent_ports", Json::object()}}}}, Json(nullptr), true},
      {"save_settings", {{"settings", Json::parse(R"([{"a":1},"h",null])")}}, Json(nullptr), true},
      {"save_settings", Json::object(), refused(settings + "command save_settings missing required key settings"),
       false},
      {"save_settings", {{"settings", nullptr}},
       refused(settings + "invalid type: null, expected struct Settings at line 1 column 4"), false},
      {"save_settings", {{"settings", {{"advertised_host", "h"}}}},
       refused(settings + "missing field `agent_ports` at line 1 column 23"), false},
      {"save_settings", {{"settings", {{"agent_ports", {{"Lockmere", 70000}}}}}},
       refused(settings + "agent_ports: invalid value 70000 for `Lockmere`, expected u16"), false},
      {"save_settings", {{"settings", {{"agent_ports", Json::object()}, {"retention_days", -3}}}},
       refused(settings + "retention_days: invalid value: integer `-3`, expected u32 at line 1 column 37"), false},
      {"save_settings", {{"settings", Json::parse(R"([{},null])")}},
       refused(settings + "invalid length 2, expected struct Settings with 3 elements at line 1 column 9"), false},
      {"save_settings", {{"settings", Json::parse(R"([{},null,null,null])")}},
       refused(settings + "invalid length 4, expected struct Settings with 3 elements at line 1 column 19"), false},
  };
  for (const auto& c : cases) {
    // Rows that write would otherwise leave a file for the next row, and a refusal that rightly
    // wrote nothing would then fail the check on `writes`.
    std::filesystem::remove(settings_path());
    EXPECT_EQ(shown(call(c.name, c.args)), shown(c.expected)) << c.name << " " << c.args;
    EXPECT_EQ(settings_file().has_value(), c.writes) << c.name << " " << c.args;
    // The misspelled names have no registry entry, so the thread check applies to the registered
    // commands alone.
    if (const auto* command = page_.registry().find(c.name)) {
      EXPECT_EQ(command->run_on, core::shell::RunOn::main_thread) << c.name;
    }
  }
}

// Expected files are compared as exact text: two-space indent, no newline at the end, and the
// members in the order ports, host, retention. An absent host or retention is left out of the
// file.
TEST_F(HubCommands, SettingsFileAfterEachCommand) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no file
    std::string name;
    Json args;
    Json result;
    std::optional<std::string> after;  // none: still no file
  };
  // A file that fails to parse counts as a whole. With port 70000 the valid host and retention are
  // not shown either, and an update to a file without agent_ports starts from the defaults, so its
  // host "h" is gone from the result.
  const std::vector<Case> cases = {
      {"no file: defaults, nothing written", std::nullopt, "get_settings", Json::object(), kDefaults, std::nullopt},
      {"null host reads as absent", R"({"agent_ports":{"a":1},"advertised_host":null,"retention_days":null})",
       "get_settings", Json::object(), Json::parse(R"({"agent_ports":{"a":1}})"), std::nullopt},
      {"bad port hides the other settings",
       R"({"agent_ports":{"a":70000},"advertised_host":"h","retention_days":3})", "get_settings", Json::object(),
       kDefaults, std::nullopt},
      {"unreadable file: defaults plus the new retention", R"({"advertised_host":"h"})", "update_retention_days",
       {{"days", 7}}, Json(nullptr),
       "{\n  \"agent_ports\": {\n    \"Lockmere\": 5004,\n    \"Murmelle\": 5003,\n    \"Neurovel\": 8076,\n"
       "    \"Tessaly\": 4000,\n    \"Thinkrel\": 8002\n  },\n  \"retention_days\": 7\n}"},
      {"0 removes the retention and keeps the rest",
       R"({"agent_ports":{"a":1},"advertised_host":"hub.lan","retention_days":30})", "update_retention_days",
       {{"days", 0}}, Json(nullptr), "{\n  \"agent_ports\": {\n    \"a\": 1\n  },\n  \"advertised_host\": \"hub.lan\"\n}"},
      {"new retention keeps the host; unknown members go",
       R"({"zzz":true,"agent_ports":{},"advertised_host":"hub.lan"})", "update_retention_days", {{"days", 14}},
       Json(nullptr), "{\n  \"agent_ports\": {},\n  \"advertised_host\": \"hub.lan\",\n  \"retention_days\": 14\n}"},
      {"save replaces everything", R"({"agent_ports":{"a":1},"advertised_host":"hub.lan","retention_days":30})",
       "save_settings", {{"settings", {{"agent_ports", Json::object()}}}}, Json(nullptr), "{\n  \"agent_ports\": {}\n}"},
      {"save keeps what the page sends back", R"({"agent_ports":{"a":1}})", "save_settings",
       {{"settings", {{"agent_ports", {{"b", 2}}}, {"advertised_host", "10.0.0.5"}, {"retention_days", 9}}}},
       Json(nullptr),
       "{\n  \"agent_ports\": {\n    \"b\": 2\n  },\n  \"advertised_host\": \"10.0.0.5\",\n  \"retention_days\": 9\n}"},
      {"save writes a zero retention as none", std::nullopt, "save_settings",
       {{"settings", Json::parse(R"([{"b":2},null,0])")}}, Json(nullptr), "{\n  \"agent_ports\": {\n    \"b\": 2\n  }\n}"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(settings_path());
    // Writes the starting file directly, so it can hold content that save_settings would refuse,
    // such as port 70000.
    if (c.before) write_settings(*c.before);
    EXPECT_EQ(shown(call(c.name, c.args)), shown(c.result)) << c.what;
    // An empty `after` stands for an unchanged file: the text must still equal `before`, or the
    // file must still be missing. This shows that get_settings does not tidy up the nulls or the
    // bad port it reads.
    EXPECT_EQ(settings_file(), c.after ? c.after : c.before) << c.what;
  }
}

TEST_F(HubCommands, HealthStatusCopiesTheLatestRound) {
  // The round names its entries in another order than the list and includes one the list lacks.
  // Results are matched by name, so "Nobody" adds no eighth entry.
  health_->update({{"Termvale", {"idle", "idle"}}, {"Lockmere", {"healthy", "online :5004"}}, {"Nobody", {"x", "y"}}});
  // Starting from the seeded list makes the test also check that the five agents absent from the
  // round keep "unknown" and their places.
  OrderedJson expected = kSeededHealth;
  expected[0] = {{"name", "Lockmere"}, {"status", "healthy"}, {"detail", "online :5004"}};
  expected[3] = {{"name", "Termvale"}, {"status", "idle"}, {"detail", "idle"}};
  EXPECT_EQ(shown(call("get_health_status")), shown(expected));
}

// Sends the whole struct through a save and a read, so that writer and reader must agree on member
// names and order.
TEST_F(HubCommands, WrittenSettingsReadBackAndKeepAnOrdinaryMode) {
  const OrderedJson saved = {{"agent_ports", {{"Lockmere", 5005}}}, {"advertised_host", "hub.lan"}, {"retention_days", 2}};
  ASSERT_EQ(shown(call("save_settings", {{"settings", saved}})), shown(nullptr));
  EXPECT_EQ(shown(call("get_settings")), shown(saved));
  // Others may read this file, in contrast to the event database, whose test demands 0600.
  EXPECT_EQ(core::testing::file_mode(settings_path()), 0644u);
}

// A path that exists but cannot be read is answered like a missing one, not with an error to the
// page.
TEST_F(HubCommands, UnreadableFileGivesDefaults) {
  std::filesystem::create_directory(settings_path());  // cannot be read as a file
  EXPECT_EQ(shown(call("get_settings")), shown(kDefaults));
}

TEST_F(HubCommands, FailedWriteAnswersTheSystemsText) {
  // Saving must not create the directory. The commands are then registered in a registry of their
  // own, after the change, so that they work on the missing path.
  state_.data_dir = dir_.path() / "gone";  // never created
  core::shell::CommandRegistry registry;
  ASSERT_TRUE(register_commands(registry, state_, health_));
  // Both commands are run straight from the registry. update_retention_days gets past its read,
  // since a missing file means defaults, and fails at the write like save_settings. The refusal is
  // the bare system text with no prefix.
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
           {"save_settings", {{"settings", {{"agent_ports", Json::object()}}}}}, {"update_retention_days", {{"days", 3}}}})
    EXPECT_EQ(shown(registry.find(name)->run(core::shell::Args(name, args))), shown(refused("No such file or directory")))
        << name;
}

// The daily purge follows what update_retention_days stored.
TEST_F(HubCommands, RetentionSettingDrivesThePurge) {
  // A fixed time in milliseconds. The rows' ages and the purge's clock both start from it, so the
  // count of purged rows does not depend on when the test runs.
  constexpr std::int64_t kNow = 1'800'000'000'000;
  {
    // The inner scope closes this connection before the purge opens the same file.
    auto db = core::sqlite::Database::open(dir_.path() / "gwk_events.db", core::sqlite::OpenMode::read_write_create);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL)"));
    // Against a retention of 7 days, the rows aged 8 and 30 days are too old and the one aged 0
    // stays, hence the 2 below.
    for (std::int64_t age_days : {0, 8, 30})
      ASSERT_TRUE(db->run("INSERT INTO events (timestamp) VALUES (?1)", kNow - age_days * server::kDayMs));
  }
  core::ManualClock clock{kNow};
  // Days 0 is stored as no retention, so the purge answers nullopt, which differs from a purge
  // that ran and found 0 rows. This step must come before the one with 7 days, while the three
  // rows are still there to be kept.
  ASSERT_EQ(shown(call("update_retention_days", {{"days", 0}})), shown(nullptr));
  EXPECT_EQ(server::purge_old_events(dir_.path(), clock), std::nullopt);  // keeps everything
  ASSERT_EQ(shown(call("update_retention_days", {{"days", 7}})), shown(nullptr));
  EXPECT_EQ(server::purge_old_events(dir_.path(), clock), 2);
}

}  // namespace
}  // namespace pellmoor::commands
