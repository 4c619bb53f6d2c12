// The hub's fixed application context as the shell uses it.

#include "hub/app/app_context.hpp"

#include <gtest/gtest.h>

#include "core/shell/minisign.hpp"
#include "core/shell/permissions.hpp"

namespace pellmoor {
namespace {

using core::json::Json;

// Builds the table from the hub's real context, so a grant added or dropped there shows up here
// when it touches a listed command.
TEST(AppContext, WhatThePageMayCallOfTheShell) {
  auto table = core::shell::PermissionTable::build(app_context({}).permissions);
  ASSERT_TRUE(table) << table.error().message();
  struct Case {
    std::string command;
    core::shell::Caller caller;
    bool allowed;
  };
  // Refused commands stand beside granted ones of the same plugin, as window close beside show and
  // hide. A grant widened to the whole window or process plugin would therefore fail. The version
  // command appears three times to show that the origin and the window's name each matter.
  const std::vector<Case> cases = {
      {"plugin:app|version", {"main", true}, true},
      {"plugin:event|listen", {"main", true}, true},
      {"plugin:window|inner_size", {"main", true}, true},
      {"plugin:window|show", {"main", true}, true},
      {"plugin:window|hide", {"main", true}, true},
      {"plugin:window|set_focus", {"main", true}, true},
      {"plugin:updater|check", {"main", true}, true},
      {"plugin:updater|download_and_install", {"main", true}, true},
      {"plugin:process|restart", {"main", true}, true},
      {"plugin:window|set_size", {"main", true}, false},
      {"plugin:window|set_position", {"main", true}, false},
      {"plugin:window|close", {"main", true}, false},
      {"plugin:window|set_title", {"main", true}, false},
      {"plugin:process|exit", {"main", true}, false},
      {"plugin:opener|open_url", {"main", true}, false},
      {"plugin:app|version", {"main", false}, false},  // a page of another origin
      {"plugin:app|version", {"other", true}, false},
      {"get_settings", {"main", true}, true},  // the hub's own commands need no grant
  };
  for (const auto& c : cases)
    EXPECT_EQ(table->check(c.command, c.caller, Json::object()).has_value(), c.allowed)
        << c.command << " from " << c.caller.window;
}

TEST(AppContext, UpdatesVerifyAgainstAConfiguredKeyAndNoFeedIsBuiltIn) {
  const auto config = app_context({});
  // Has to be an ASSERT: the checks below dereference the updater, and an EXPECT would carry on
  // without one.
  ASSERT_TRUE(config.updater);
  EXPECT_EQ(config.updater->pubkey.size(), 152u);
  // The length alone would pass for other text of that size, so the key must parse as well.
  EXPECT_TRUE(core::shell::minisign::public_key_from_base64(config.updater->pubkey));
  EXPECT_TRUE(config.updater->endpoints.empty());
}

}  // namespace
}  // namespace pellmoor
