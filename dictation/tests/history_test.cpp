/*
 * Checks the transcript history against a real SQLite file, from the schema and log line up to the
 * JSON the page receives. Each fixture opens its own database in a fresh directory and registers
 * the history commands on the same state. Entries are written straight through add_history_entry,
 * while reading, searching and clearing go through the command registry, so argument parsing and
 * error texts are covered too. A manual clock moves on after each entry, which makes newest-first
 * order certain. Where the commands would hide a detail, the tests query the database directly.
 */
#include "dictation/history.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/base/clock.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/shell/args.hpp"
#include "core/shell/command_table.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"
#include "dictation/commands/history_commands.hpp"

namespace murmelle {
namespace {

using core::json::Json;
using core::testing::value_of;

// A history in a temporary directory, reached through its commands as the
// page reaches it, with the entries stamped by a clock the test moves.
struct HistoryFixture {
  // Declared first because folder is built from it, and so destroyed last, after the state that
  // holds the database inside it.
  core::testing::TempDir dir;
  // Neither level exists yet, so opening the history has to create both.
  std::filesystem::path folder = dir.path() / "data" / "murmelle";
  core::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<AppState> state;
  core::shell::CommandRegistry registry;

  HistoryFixture() {
    // Swallows the log line that opening the database prints, until the constructor ends.
    core::testing::CapturedOutput quiet;
    state = make_app_state(Settings{}, value_of(open_history_db(folder)));
    EXPECT_TRUE(core::shell::add_all(registry, history_commands(state)));
  }
  // The clock moves one second after the entry is stamped: the first entry gets 1'700'000'000'000
  // and the second 1'700'000'001'000. Without the step, entries would tie and their order could
  // not be checked.
  void add(std::string_view text, std::string_view mode = "inject") {
    value_of(add_history_entry(*state->history_db, text, mode, clock));
    clock.advance(1000);
  }
  // The name must be a registered command, since the result of find is used directly.
  core::shell::CommandResult run(const char* name, Json args = Json::object()) {
    return registry.find(name)->run(core::shell::Args(name, std::move(args)));
  }
  // The texts a command answered, in order.
  std::vector<std::string> texts(const char* name, Json args) {
    // A refused command fails the test here and yields an empty list, so callers that expect an
    // empty list still notice an error.
    auto answer = run(name, std::move(args));
    EXPECT_TRUE(answer) << answer.error();
    std::vector<std::string> out;
    if (answer)
      for (const auto& entry : *answer) out.push_back(entry["text"].get<std::string>());
    return out;
  }
  core::sqlite::Database& db() { return *state->history_db->value; }
};

TEST(HistoryStore, OpenCreatesSchemaAndKeepsRowsOnTheNextStart) {
  HistoryFixture f;
  EXPECT_TRUE(std::filesystem::exists(f.folder / "history.db"));
  auto columns = value_of(f.db().rows(
      [](const core::sqlite::Statement& s) -> core::Result<std::string> {
        // Each read takes the next column, so the reads must follow the order of the SELECT.
        core::sqlite::Row row(s);
        auto name = row.text();
        auto type = row.text();
        auto notnull = row.int64();
        auto pk = row.int64();
        return row.finish(name + " " + type + (notnull ? " NOT NULL" : "") + (pk ? " PRIMARY KEY" : ""));
      },
      "SELECT name, type, \"notnull\", pk FROM pragma_table_info('history')"));
  // SQLite does not imply NOT NULL for a TEXT primary key, so id shows the key mark alone.
  EXPECT_EQ(columns, (std::vector<std::string>{"id TEXT PRIMARY KEY", "text TEXT NOT NULL",
                                               "timestamp INTEGER NOT NULL", "mode TEXT NOT NULL"}));
  // The index's key column, and that it descends.
  auto keys = value_of(f.db().rows(
      [](const core::sqlite::Statement& s) -> core::Result<std::string> {
        core::sqlite::Row row(s);
        auto name = row.text();
        auto desc = row.int64();
        return row.finish(name + (desc ? " DESC" : " ASC"));
      },
      "SELECT name, \"desc\" FROM pragma_index_xinfo('idx_history_ts') WHERE key = 1"));
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp DESC"}));

  f.add("kept across starts");
  core::testing::CapturedOutput output;
  // Opens the same file while the fixture's connection is still open. The existing row must
  // survive the schema step.
  auto again = value_of(open_history_db(f.folder));
  output.restore();
  EXPECT_EQ(value_of(again->first_row(core::sqlite::only_text, "SELECT text FROM history")),
            std::optional<std::string>("kept across starts"));
  // The log shows the path as a JSON string, so the expected text is built with the same quoting.
  const std::string expected = "History DB opened at " + core::json::compact(Json((f.folder / "history.db").string()));
  EXPECT_NE(output.out().find(expected), std::string::npos) << output.out();
}

TEST(HistoryStore, TheLogLineQuotesThePath) {
  core::testing::TempDir dir;
  // Colour codes between the level and the target would break the exact match below.
  core::testing::ScopedEnvVar no_colour("NO_COLOR", "1");
  core::log::init_stamped("murmelle=info");
  core::testing::CapturedOutput output;
  // The folder is named say "hi"\there, and the log must show it as say \"hi\"\\there.
  value_of(open_history_db(dir.path() / "say \"hi\"\\there"));
  output.restore();
  EXPECT_NE(output.out().find(R"( INFO murmelle_lib::history::service: History DB opened at ")" + dir.path().string() + R"(/say \"hi\"\\there/history.db")"),
            std::string::npos)
      << output.out();
}

TEST(HistoryStore, OpenFailsWhereTheDirectoryCannotBeMade) {
  core::testing::TempDir dir;
  // A regular file stands where a parent directory is needed, so creation fails whatever the
  // user's permissions.
  std::ofstream(dir.path() / "file") << "x";
  auto opened = open_history_db(dir.path() / "file" / "murmelle");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message().find("cannot create"), std::string::npos) << opened.error().message();
}

TEST(HistoryStore, EntriesAndTheirJsonForm) {
  HistoryFixture f;
  f.add("first", "claude");
  f.add("second", "voiceChat");
  auto answer = f.run("get_transcription_history", {{"limit", 100}});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  const auto& newest = (*answer)[0];
  std::vector<std::string> keys;
  // Compares the order of the keys as well as their names.
  for (const auto& [key, value] : newest.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "text", "timestamp", "mode"}));
  // The form of a random UUID: the third group starts with the version digit 4, the fourth with 8,
  // 9, a or b.
  EXPECT_TRUE(std::regex_match(newest["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_NE(newest["id"], (*answer)[1]["id"]);
  EXPECT_EQ(newest["text"], "second");
  EXPECT_EQ(newest["mode"], "voiceChat");
  EXPECT_TRUE(newest["timestamp"].is_number_integer());
  EXPECT_EQ(newest["timestamp"].get<std::int64_t>(), 1'700'000'001'000);
  EXPECT_EQ((*answer)[1]["mode"], "claude");
}

TEST(HistoryStore, KeepsTheNewest200) {
  HistoryFixture f;
  // One more than the limit, so "entry 0" must go and "entry 1" becomes the oldest.
  for (int i = 0; i < 201; ++i) f.add("entry " + std::to_string(i));
  auto all = f.texts("get_transcription_history", {{"limit", 1000}});
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front(), "entry 200");
  EXPECT_EQ(all.back(), "entry 1");
  // Counts the rows themselves, which shows that the oldest was deleted and not just left out of
  // the answer.
  EXPECT_EQ(value_of(f.db().first_row(core::sqlite::only_int64, "SELECT count(*) FROM history")),
            std::optional<std::int64_t>(200));

  struct Case {
    Json limit;
    // Zero is a valid limit that gives nothing, and the largest u32 is accepted but gives no more
    // than the 200 rows kept.
    std::size_t count;
  } cases[] = {{0, 0}, {1, 1}, {199, 199}, {4294967295u, 200}};
  for (const auto& c : cases)
    EXPECT_EQ(f.texts("get_transcription_history", {{"limit", c.limit}}).size(), c.count) << c.limit;
}

TEST(HistoryStore, LimitArgumentRefusals) {
  HistoryFixture f;
  struct Case {
    Json args;
    // The value 4294967296 is one past the largest u32. Wrong types and a missing key share the
    // same opening words, with the reason after them.
    std::string reason;
  } cases[] = {
      {Json::object(), "command get_transcription_history missing required key limit"},
      {{{"limit", -1}}, "invalid value: integer `-1`, expected u32"},
      {{{"limit", 2.5}}, "invalid type: floating point `2.5`, expected u32"},
      {{{"limit", 4294967296u}}, "invalid value: integer `4294967296`, expected u32"},
      {{{"limit", "10"}}, "invalid type: string \"10\", expected u32"},
  };
  for (const auto& c : cases) {
    auto answer = f.run("get_transcription_history", c.args);
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error(), "invalid args `limit` for command `get_transcription_history`: " + c.reason);
  }
}

TEST(HistoryStore, SearchMatchesAsLikeDoes) {
  HistoryFixture f;
  for (const char* text : {"Hello World", "abc", "a_c", "50% off", "500 miles", "adc", "Straße", "nothing"}) f.add(text);
  // The query is matched anywhere in the text, and its own % and _ keep their LIKE meaning: "a_c"
  // also finds "abc", and "50%" finds "500 miles". Case is ignored for ASCII letters, so "straße"
  // finds "Straße", but "STRASSE" does not, as ß is not ss.
  struct Case {
    const char* query;
    std::vector<std::string> found;  // newest first
  } cases[] = {
      {"hello", {"Hello World"}},
      {"WORLD", {"Hello World"}},
      {"a_c", {"adc", "a_c", "abc"}},
      {"50%", {"500 miles", "50% off"}},
      {"%", {"nothing", "Straße", "adc", "500 miles", "50% off", "a_c", "abc", "Hello World"}},
      {"STRASSE", {}},
      {"straße", {"Straße"}},
      {"'; DROP TABLE history; --", {}},
      {" ", {"500 miles", "50% off", "Hello World"}},
  };
  for (const auto& c : cases) EXPECT_EQ(f.texts("search_history", {{"query", c.query}}), c.found) << c.query;
  // All eight entries are still there, so the query containing DROP TABLE was treated as text.
  EXPECT_EQ(f.texts("get_transcription_history", {{"limit", 100}}).size(), 8u);
}

TEST(HistoryStore, SearchAnswersAtMost50NewestFirst) {
  HistoryFixture f;
  for (int i = 0; i < 60; ++i) f.add("match " + std::to_string(i));
  // The newest entry does not match. It must not use up one of the 50 places, which go to "match
  // 59" down to "match 10".
  f.add("other");
  auto found = f.texts("search_history", {{"query", "match"}});
  ASSERT_EQ(found.size(), 50u);
  EXPECT_EQ(found.front(), "match 59");
  EXPECT_EQ(found.back(), "match 10");
}

TEST(HistoryStore, ClearEmptiesTheTable) {
  HistoryFixture f;
  f.add("one");
  f.add("two");
  auto cleared = f.run("clear_transcription_history");
  ASSERT_TRUE(cleared) << cleared.error();
  // Success is answered with null, not with a count of the removed rows.
  EXPECT_TRUE(cleared->is_null());
  EXPECT_TRUE(f.texts("get_transcription_history", {{"limit", 10}}).empty());
  f.add("after");
  EXPECT_EQ(f.texts("get_transcription_history", {{"limit", 10}}), (std::vector<std::string>{"after"}));
}

TEST(HistoryStore, ATableDroppedBehindTheProgramsBack) {
  HistoryFixture f;
  f.add("gone");
  {
    // A second connection drops the table and is closed at the end of this block, while the
    // fixture's stays open.
    auto other = value_of(core::sqlite::Database::open(f.folder / "history.db", core::sqlite::OpenMode::read_write_create));
    value_of(other.exec("DROP TABLE history"));
  }
  // Both reads must succeed with an empty list although the table is gone; clearing and adding
  // report the error instead.
  EXPECT_TRUE(f.texts("get_transcription_history", {{"limit", 10}}).empty());
  EXPECT_TRUE(f.texts("search_history", {{"query", "gone"}}).empty());
  auto cleared = f.run("clear_transcription_history");
  ASSERT_FALSE(cleared);
  EXPECT_NE(cleared.error().find("no such table: history"), std::string::npos) << cleared.error();
  // Called directly and not through add, because here the failure is the result to examine.
  auto added = add_history_entry(*f.state->history_db, "lost", "inject", f.clock);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().message().find("no such table: history"), std::string::npos) << added.error().message();
}

}  // namespace
}  // namespace murmelle
