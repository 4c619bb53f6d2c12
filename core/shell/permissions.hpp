#pragma once
// Which of the shell's own commands ("plugin:<module>|<command>") a window's
// page may call. The application's own commands (plain names) are not checked.
//
// A capability grants permission identifiers to window labels:
//   "core:default"             the default set of every core module
//   "<group>:default"          one group's default set ("updater:default")
//   "<group>:allow-<command>"  one command, words joined by hyphens
//                              ("core:window:allow-start-dragging")
// A scope limits one command to argument values matching a pattern list; an
// empty list admits nothing.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace core::shell {

struct Scope {
  std::string argument;              // the argument key whose value is checked
  std::vector<std::string> allow;    // patterns; '*' matches any run of characters
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // label patterns
  std::vector<std::string> permissions;  // permission identifiers
};

struct PermissionConfig {
  std::vector<Capability> capabilities;
  std::map<std::string, Scope> scopes;  // by command name; overrides a default set's scope
};

// Who is calling: the window's label and whether the page is one of the
// application's own (served from the embedded assets), not a remote origin.
struct Caller {
  std::string window;
  bool own_page = true;
};

// '*' matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

class PermissionTable {
 public:
  // Resolves the identifiers; an unknown identifier is a configuration error.
  static Result<PermissionTable> build(const PermissionConfig& config);

  // Allowed, or "Command <name> not allowed by ACL".
  std::expected<void, std::string> check(std::string_view command, const Caller& caller,
                                         const json::Json& args) const;

  // The resolved grants: command name to window patterns.
  const std::map<std::string, std::vector<std::string>, std::less<>>& grants() const { return grants_; }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> grants_;
  std::map<std::string, Scope, std::less<>> scopes_;
};

inline bool is_shell_command(std::string_view name) { return name.starts_with("plugin:"); }

}  // namespace core::shell
