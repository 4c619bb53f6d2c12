/*
 * Checks which commands a window may call. A configuration of capabilities and scopes is built
 * into a PermissionTable, and check() then decides from the command name, the calling window,
 * whether the page is the application's own, and the arguments. Three sample configurations feed
 * one large table of cases; the smaller tests cover the default grants, several capabilities at
 * once, unknown permission names and the pattern matching.
 */
#include "core/shell/permissions.hpp"

#include <gtest/gtest.h>

namespace core::shell {
namespace {

using json::Json;

// The three shapes of grant the applications use: core defaults plus a few
// window operations, an opener with its address scope, and scoped shell
// commands for one of two windows.
PermissionConfig hub_like() {
  // The nested braces are a capability's name, its window patterns and its permissions; the empty
  // pair at the end means that no scopes are configured.
  return {{{"main-capability",
            {"main"},
            {"core:default", "core:window:allow-show", "core:window:allow-hide", "core:window:allow-set-focus",
             "updater:default"}}},
          {}};
}

PermissionConfig vault_like() {
  // No scope is configured here, yet the cases refuse a file address, so the limit on addresses
  // comes with opener:default itself.
  return {{{"main-capability",
            {"main"},
            {"core:default", "core:window:allow-start-dragging", "dialog:allow-open", "opener:default",
             "updater:default", "process:allow-restart"}}},
          {}};
}

// Each scope names a command, the argument to look at and the patterns it may match. The empty
// list for execute is not the same as no scope: it refuses every program, although the permission
// is granted.
PermissionConfig memory_like() {
  return {{{"default",
            {"main"},
            {"core:default", "autostart:default", "shell:allow-open", "shell:allow-execute", "process:allow-restart",
             "updater:default"}}},
          {{"plugin:shell|open", {"path", {"/home/u/Neurovel/tls/client_config.json"}}},
           {"plugin:shell|execute", {"program", {}}}}};
}

// config is a function, so each case builds a fresh table. With own_page false, the call comes
// from a page that is not the application's own.
struct Case {
  const char* what;
  PermissionConfig (*config)();
  std::string command;
  std::string window;
  bool own_page;
  Json args;
  bool allowed;
};

TEST(PermissionTable, ChecksCommandWindowOriginAndScope) {
  const std::vector<Case> cases = {
      {"core query", hub_like, "plugin:app|version", "main", true, {}, true},
      {"window query", hub_like, "plugin:window|inner_size", "main", true, {}, true},
      {"granted window operation", hub_like, "plugin:window|show", "main", true, {}, true},
      {"window setter not granted", hub_like, "plugin:window|set_size", "main", true, {}, false},
      {"maximise toggle is in the defaults", hub_like, "plugin:window|internal_toggle_maximize", "main", true, {},
       true},
      {"updater", hub_like, "plugin:updater|download_and_install", "main", true, {}, true},
      {"remote page", hub_like, "plugin:app|version", "main", false, {}, false},
      {"other window", hub_like, "plugin:app|version", "settings", true, {}, false},
      {"case differs", hub_like, "plugin:Window|show", "main", true, {}, false},
      {"application command is not checked", hub_like, "get_settings", "anything", false, {}, true},
      {"drag region", vault_like, "plugin:window|start_dragging", "main", true, {}, true},
      {"open dialog", vault_like, "plugin:dialog|open", "main", true, {}, true},
      {"message dialog", vault_like, "plugin:dialog|message", "main", true, {}, false},
      {"https address", vault_like, "plugin:opener|open_url", "main", true, {{"url", "https://example.org/"}}, true},
      {"mailto address", vault_like, "plugin:opener|open_url", "main", true, {{"url", "mailto:a@b.c"}}, true},
      {"file address", vault_like, "plugin:opener|open_url", "main", true, {{"url", "file:///etc/passwd"}}, false},
      {"scheme only as a prefix", vault_like, "plugin:opener|open_url", "main", true, {{"url", "xhttps://a"}}, false},
      {"address missing", vault_like, "plugin:opener|open_url", "main", true, Json::object(), false},
      {"restart", vault_like, "plugin:process|restart", "main", true, {}, true},
      {"autostart", memory_like, "plugin:autostart|is_enabled", "main", true, {}, true},
      {"shell open in scope", memory_like, "plugin:shell|open", "main", true,
       {{"path", "/home/u/Neurovel/tls/client_config.json"}}, true},
      {"shell open outside scope", memory_like, "plugin:shell|open", "main", true, {{"path", "/etc/passwd"}}, false},
      {"empty scope admits nothing", memory_like, "plugin:shell|execute", "main", true, {{"program", "sh"}}, false},
      {"second window gets no shell command", memory_like, "plugin:app|version", "memories-browser", true, {},
       false},
      {"second window still calls app commands", memory_like, "get_memories", "memories-browser", true, {}, true},
  };
  for (const auto& c : cases) {
    auto table = PermissionTable::build(c.config());
    ASSERT_TRUE(table) << c.what << ": " << table.error().message();
    auto r = table->check(c.command, {c.window, c.own_page}, c.args);
    EXPECT_EQ(r.has_value(), c.allowed) << c.what;
    // error() may be read only when there is one; a command that was wrongly allowed has already
    // been reported by the line before.
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), "Command " + c.command + " not allowed by ACL") << c.what;
    }
  }
}

TEST(PermissionTable, CoreDefaultsGrantEightyEightCommands) {
  auto table = PermissionTable::build({{{"c", {"main"}, {"core:default"}}}, {}});
  ASSERT_TRUE(table);
  // The exact count makes any grant added to or dropped from the defaults fail here, so a
  // deliberate change has to update it. The prefix matters because check() lets names without it
  // through unasked.
  EXPECT_EQ(table->grants().size(), 88u);
  for (const auto& [command, windows] : table->grants()) EXPECT_TRUE(command.starts_with("plugin:")) << command;
}

TEST(PermissionTable, WindowPatternsAndSeveralCapabilities) {
  // Both capabilities grant the update check, but install comes only with the first and the events
  // only with the second. So "editor-2" may check but not install, and "main" may not listen:
  // grants add up for a window but do not spread to others. "editor-" passes because the star also
  // matches nothing.
  auto table = PermissionTable::build(
      {{{"a", {"main"}, {"updater:default"}}, {"b", {"editor-*"}, {"updater:allow-check", "core:event:default"}}},
       {}});
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->check("plugin:updater|check", {"editor-2", true}, {}));
  EXPECT_TRUE(table->check("plugin:updater|check", {"main", true}, {}));
  EXPECT_FALSE(table->check("plugin:updater|install", {"editor-2", true}, {}));
  EXPECT_TRUE(table->check("plugin:event|listen", {"editor-", true}, {}));
  EXPECT_FALSE(table->check("plugin:event|listen", {"main", true}, {}));
}

TEST(PermissionTable, UnknownPermissionIsAConfigurationError) {
  // These are an unknown group, a name without a colon, an operation left empty, "grant-" where
  // "allow-" belongs, and an unknown plugin.
  for (const char* id : {"core:nothing:default", "nonsense", "updater:allow-", "window:grant-show", "foo:default"}) {
    auto table = PermissionTable::build({{{"cap", {"main"}, {id}}}, {}});
    ASSERT_FALSE(table) << id;
    // The message names the capability and not the permission, so the id is added to the output to
    // tell the rows apart.
    EXPECT_EQ(table.error().message(), "capability cap") << id;
  }
}

TEST(GlobMatch, Patterns) {
  struct G {
    const char* pattern;
    const char* text;
    bool match;
  };
  // The whole text has to match: "*.json" fails on "x.json.bak" because ".bak" is left over. In
  // "aXbYbZc" the stars can take "X" and "YbZ", while "aXbYbZ" has no final c to match.
  for (const G& g : std::vector<G>{{"main", "main", true},
                                   {"main", "main2", false},
                                   {"*", "", true},
                                   {"http://*", "http://", true},
                                   {"http://*", "https://a", false},
                                   {"a*b*c", "aXbYbZc", true},
                                   {"a*b*c", "aXbYbZ", false},
                                   {"*.json", "x.json.bak", false}})
    EXPECT_EQ(glob_match(g.pattern, g.text), g.match) << g.pattern << " ~ " << g.text;
}

}  // namespace
}  // namespace core::shell
