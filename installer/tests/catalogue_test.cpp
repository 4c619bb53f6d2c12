// The catalogue, the states and a fresh manager.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

TEST(Catalogue, HoldsTheEightEntriesInInstallOrder) {
  struct Row {
    const char* name;
    const char* subtitle;
    // Empty where the entry has no application directory, or no icon resource, of its own.
    // Graphwick has neither a directory nor a command, since it comes with Tessaly.
    std::optional<std::string> filename, icon;
    bool command;
  };
  const std::vector<Row> expected = {
      {"Pellmoor", "Telemetry & agent hub", "Pellmoor", {}, false},
      {"Tessaly", "Terminal canvas", "Tessaly", "tessaly", false},
      {"Graphwick", "Metrics & health \u2014 included with Tessaly", {}, "graphwick", false},
      {"Murmelle", "Voice dictation", "Murmelle", {}, false},
      {"Lockmere", "Secrets vault", "Lockmere", {}, false},
      {"Neurovel", "Persistent memory", "Neurovel", {}, false},
      {"Thinkrel", "Knowledge base", "Thinkrel", {}, false},
      {"Belmorix Quorvex", "Claude Code workflow system", {}, "belmorix-quorvex", true},
  };
  const auto& all = AppEntry::all();
  // Stops the test on a wrong count, because the loop below indexes `expected` by the catalogue's
  // size.
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, expected[i].name);
    EXPECT_EQ(all[i].subtitle, expected[i].subtitle);
    EXPECT_EQ(all[i].filename, expected[i].filename) << all[i].name;
    EXPECT_EQ(all[i].icon_resource_name, expected[i].icon) << all[i].name;
    EXPECT_EQ(all[i].install_command.has_value(), expected[i].command) << all[i].name;
  }
  // Entry 7 is Belmorix Quorvex, the one row with a command. The program comes first and its
  // arguments follow.
  EXPECT_EQ(*all[7].install_command, (std::vector<std::string>{"npx", "--yes", "belmorix-quorvex@latest", "--claude",
                                                               "--global", "--yes"}));
}

// Ids are random, so two managers can agree on them only if both read one shared catalogue and
// neither builds its own.
TEST(Catalogue, IsBuiltOnceWithDistinctRandomIds) {
  ManualLoop loop;
  RecordingRunner runner;
  InstallManager first(places_under("/nowhere"), loop, runner), second(places_under("/nowhere"), loop, runner);
  std::set<std::string> ids;
  // The form of a version 4 UUID in lower case: the third group opens with the version digit 4,
  // the fourth with 8, 9, a or b for the variant.
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (std::size_t i = 0; i < first.apps().size(); ++i) {
    EXPECT_EQ(first.apps()[i].id, second.apps()[i].id);
    EXPECT_TRUE(std::regex_match(first.apps()[i].id, uuid)) << first.apps()[i].id;
    ids.insert(first.apps()[i].id);
  }
  // The set drops duplicates, so eight members mean that no two entries share an id.
  EXPECT_EQ(ids.size(), 8u);
}

TEST(Manager, StartsIdleWithEveryEntryPending) {
  ManualLoop loop;
  RecordingRunner runner;
  InstallManager manager(places_under("/nowhere"), loop, runner);
  EXPECT_EQ(manager.state(), InstallState::idle());
  ASSERT_EQ(manager.app_statuses().size(), 8u);
  // at() needs the id to be in the map, so this shows that pending is really stored for each entry
  // and is not the fallback that status_of() gives below.
  for (const auto& entry : manager.apps()) EXPECT_EQ(manager.app_statuses().at(entry.id), AppInstallStatus::pending);
  // An entry the map does not know counts as pending.
  AppEntry stranger{"not-in-the-catalogue", "X", "", {}, {}, {}};
  EXPECT_EQ(manager.status_of(stranger), AppInstallStatus::pending);
}

TEST(State, EqualOnlyForTheSameCaseWithEqualPayloads) {
  struct Case {
    InstallState a, b;
    bool equal;
  };
  // The last two rows pair an empty payload with idle: the case itself has to be compared, since
  // an empty text or a zero index must not make two different states equal.
  const std::vector<Case> cases = {
      {InstallState::idle(), InstallState::idle(), true},
      {InstallState::done(), InstallState::done(), true},
      {InstallState::idle(), InstallState::done(), false},
      {InstallState::installing("Tessaly", 1), InstallState::installing("Tessaly", 1), true},
      {InstallState::installing("Tessaly", 1), InstallState::installing("Tessaly", 2), false},
      {InstallState::installing("Tessaly", 1), InstallState::installing("Pellmoor", 1), false},
      {InstallState::failed("a"), InstallState::failed("a"), true},
      {InstallState::failed("a"), InstallState::failed("b"), false},
      {InstallState::failed(""), InstallState::idle(), false},
      {InstallState::installing("", 0), InstallState::idle(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.describe() << " / " << c.b.describe();
}

}  // namespace
}  // namespace belmorix_installer
