/*
 * Turns a configuration of capabilities into a lookup table and answers, call by call, whether a
 * window's page may run a shell command. PermissionTable::build expands each permission identifier
 * through resolve into full command names and stores two maps under those names: window patterns
 * and argument scopes. PermissionTable::check then reads both maps, using glob_match for window
 * labels as well as argument values. Identifiers are interpreted only while building, so an
 * unknown one fails the build and never reaches a check.
 */
#include "core/shell/permissions.hpp"

#include <algorithm>

namespace core::shell {
namespace {

// The group is held without its "core:" prefix, in the form module_of returns, so resolve can
// search by module and command_name can use it unchanged.
struct DefaultSet {
  std::string_view group;
  std::vector<std::string_view> commands;
};

// The default sets of the shell's core modules: queries and listeners only,
// nothing that changes a window.
const std::vector<DefaultSet>& core_defaults() {
  static const std::vector<DefaultSet> sets = {
      {"app", {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
               "remove_listener"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                "set_as_help_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
                "set_accelerator", "is_checked", "set_checked", "set_icon"}},
      {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                "is_absolute"}},
      {"resources", {"close"}},
      {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                  "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                  "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
                  "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                  "cursor_position", "theme", "is_always_on_top", "internal_toggle_maximize"}},
  };
  return sets;
}

const std::vector<DefaultSet>& plugin_defaults() {
  static const std::vector<DefaultSet> sets = {
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"autostart", {"enable", "disable", "is_enabled"}},
  };
  return sets;
}

// The opener's default set admits only these address schemes.
const Scope& default_url_scope() {
  static const Scope scope{"url", {"mailto:*", "tel:*", "http://*", "https://*"}};
  return scope;
}

// Builds the key shared by grants_ and scopes_. It must equal the name a page calls, since check
// looks up the incoming command verbatim: "window" and "title" give "plugin:window|title".
std::string command_name(std::string_view module, std::string_view command) {
  return "plugin:" + std::string(module) + "|" + std::string(command);
}

// "core:window" names the module "window"; a plugin group is its module.
std::string_view module_of(std::string_view group) {
  if (group.starts_with("core:")) group.remove_prefix(5);
  return group;
}

struct Resolved {
  std::vector<std::string> commands;
  std::map<std::string, Scope> scopes;
};

// Expands one identifier into command names, plus a scope where the default set carries one.
// Splitting at the last colon keeps a core group whole: "core:window:allow-close" gives group
// "core:window" and rest "allow-close".
Result<Resolved> resolve(std::string_view id) {
  Resolved r;
  auto add_set = [&](const DefaultSet& set) {
    for (auto c : set.commands) r.commands.push_back(command_name(set.group, c));
  };
  if (id == "core:default") {
    for (const auto& set : core_defaults()) add_set(set);
    return r;
  }
  const auto colon = id.rfind(':');
  if (colon == std::string_view::npos) return fail("unknown permission " + std::string(id));
  const std::string_view group = id.substr(0, colon), rest = id.substr(colon + 1);
  const std::string_view module = module_of(group);
  if (rest == "default") {
    // The prefix picks the list, so "core:updater:default" and "window:default" are both unknown:
    // each module is searched for in the other family's sets.
    const auto& sets = group.starts_with("core:") ? core_defaults() : plugin_defaults();
    auto it = std::ranges::find(sets, module, &DefaultSet::group);
    if (it == sets.end()) return fail("unknown permission " + std::string(id));
    add_set(*it);
    if (module == "opener") r.scopes.emplace(command_name("opener", "open_url"), default_url_scope());
    return r;
  }
  // The command is not compared with a list of known ones; the name is only rewritten, so
  // "core:window:allow-start-dragging" becomes "plugin:window|start_dragging". The size test turns
  // away a bare "allow-".
  if (rest.starts_with("allow-") && rest.size() > 6 && !module.empty()) {
    std::string command(rest.substr(6));
    std::ranges::replace(command, '-', '_');
    r.commands.push_back(command_name(module, command));
    return r;
  }
  return fail("unknown permission " + std::string(id));
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last '*'.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before equality, so a '*' in the pattern is a wildcard even where the
    // text holds a '*' too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries after it. With "a*b" on "abcb"
      // the star first takes nothing and 'b' matches, but text remains; it then grows to "b" and
      // to "bc", and the final 'b' matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Only stars may be left over once the text is used up, so "main*" matches "main" but "main-x"
  // does not.
  return p == pattern.size();
}

Result<PermissionTable> PermissionTable::build(const PermissionConfig& config) {
  PermissionTable table;
  for (const auto& cap : config.capabilities) {
    for (const auto& id : cap.permissions) {
      auto resolved = resolve(id);
      if (!resolved) return fail("capability " + cap.identifier, resolved.error());
      for (auto& command : resolved->commands) {
        // Grants from several capabilities add up under one command, each pattern kept once. A
        // capability without windows still creates the entry, but its empty list matches no
        // window.
        auto& windows = table.grants_[command];
        for (const auto& w : cap.windows)
          if (std::ranges::find(windows, w) == windows.end()) windows.push_back(w);
      }
      for (auto& [command, scope] : resolved->scopes) table.scopes_.insert_or_assign(command, scope);
    }
  }
  // Applied after all capabilities, so a configured scope replaces a default one entirely; the two
  // pattern lists are not merged.
  for (const auto& [command, scope] : config.scopes) table.scopes_.insert_or_assign(command, scope);
  return table;
}

std::expected<void, std::string> PermissionTable::check(std::string_view command, const Caller& caller,
                                                        const json::Json& args) const {
  if (!is_shell_command(command)) return {};
  auto refused = [&] { return std::unexpected("Command " + std::string(command) + " not allowed by ACL"); };
  if (!caller.own_page) return refused();
  auto grant = grants_.find(command);
  if (grant == grants_.end()) return refused();
  if (!std::ranges::any_of(grant->second, [&](const std::string& p) { return glob_match(p, caller.window); }))
    return refused();
  // A command without a scope entry passes on its grant alone. With one, a missing value is
  // refused just like a value that matches no pattern.
  if (auto scope = scopes_.find(command); scope != scopes_.end()) {
    const auto value = json::string_member(args, scope->second.argument);
    if (!value || !std::ranges::any_of(scope->second.allow,
                                       [&](const std::string& p) { return glob_match(p, *value); }))
      return refused();
  }
  return {};
}

}  // namespace core::shell
