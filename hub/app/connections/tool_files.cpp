/*
 * Gathers what the connection commands need to know about the machine and the hub, and recognises
 * the relay in Claude Code's hooks. For the latter has_relay_hook() walks the event lists,
 * group_has_relay_hook() opens a matcher group and is_relay_hook() judges a single entry. Nothing
 * is remembered between calls.
 */
#include "hub/app/connections/tool_files.hpp"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "hub/app/identity_commands.hpp"

namespace pellmoor::connections {
namespace {

// `which` answers at once; the limit only guards against a wedged one.
constexpr std::chrono::seconds kWhichTimeLimit{5};

}  // namespace

core::Result<fs::path> tool_home() {
  if (auto home = core::paths::home_dir()) return *home;
  return core::fail("Cannot find home directory");
}

// An empty $SHELL counts as unset. Only the last part of the path is compared: /usr/bin/zsh gives
// .zshrc, /bin/fish gives .bashrc, and so does an empty path when neither source names a shell.
fs::path shell_startup_file(const fs::path& home) {
  std::string shell;
  if (const char* env = std::getenv("SHELL"); env && *env) {
    shell = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
    shell = entry->pw_shell;
  }
  return home / (fs::path(shell).filename() == "zsh" ? ".zshrc" : ".bashrc");
}

// A Linux path may hold any bytes but JSON text must be UTF-8, hence the conversion. A path with
// replaced bytes no longer names the file.
std::string cert_path(const fs::path& data_dir) {
  return core::utf8_lossy((data_dir / "tls" / "server.crt").native());
}

HubLink hub_link(const HubState& state) {
  return {commands::resolve_advertised_host(state.data_dir), state.api_token, cert_path(state.data_dir)};
}

bool binary_on_path(const std::string& program) {
  auto done = core::proc::run({.argv = {"which", program},
                               .out = core::proc::Output::discard,
                               .err = core::proc::Output::discard,
                               .time_limit = kWhichTimeLimit});
  return done && done->status.success();
}

std::unexpected<std::string> failed(const core::Error& error) { return std::unexpected(error.message()); }

std::string otlp_endpoint(const std::string& host) { return "https://" + host + ":4318"; }

// The match is on a part of the text, so a directory before the name or arguments after it do not
// matter.
bool is_relay_hook(const Json& entry) {
  auto command = core::json::string_member(entry, "command");
  return command && command->find("pellmoor_relay") != std::string::npos;
}

bool group_has_relay_hook(const Json& group) {
  if (!group.is_object()) return false;
  auto entries = group.find("hooks");
  if (entries == group.end() || !entries->is_array()) return false;
  for (const auto& entry : *entries)
    if (is_relay_hook(entry)) return true;
  return false;
}

bool has_relay_hook(const Json& hooks) {
  if (!hooks.is_object()) return false;
  for (const auto& [event, list] : hooks.items()) {
    if (!list.is_array()) continue;
    // In {"Stop": [{"hooks": [{"command": "/x/pellmoor_relay"}]}]} the item has no command of its
    // own, so the first test fails and the second finds the entry inside the group.
    for (const auto& item : list)
      if (is_relay_hook(item) || group_has_relay_hook(item)) return true;
  }
  return false;
}

}  // namespace pellmoor::connections
