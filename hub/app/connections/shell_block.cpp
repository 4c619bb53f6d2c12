/*
 * Keeps the telemetry variables in step between the login shell's start-up file and the running
 * login session. Each operation loads the file, computes the new text and replaces it before
 * touching the session, so a file error leaves the session as it was. The Goose commands are thin
 * wrappers that turn the status into a message.
 */
#include "hub/app/connections/shell_block.hpp"

#include "hub/app/connections/shell_block_text.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

// A line break would end the export line early and could forge a marker.
core::Status single_line(const std::vector<EnvVar>& vars) {
  // The length 3 is given explicitly because a view made from the bare literal would stop at the
  // NUL and not search for it.
  for (const auto& var : vars)
    if (var.value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
      return core::fail("the value of " + var.name + " holds a line break or a NUL");
  return {};
}

}  // namespace

core::Status set_shell_env_vars(const HubLink& hub, core::os::LoginEnvironment* session) {
  auto home = tool_home();
  if (!home) return std::unexpected(home.error());
  const auto vars = telemetry_env_vars(hub.host, hub.token, hub.cert);
  // Checked before the file is even loaded, so a refused value changes nothing.
  if (auto valid = single_line(vars); !valid) return valid;
  const fs::path file = shell_startup_file(*home);
  auto present = load_text(file);
  if (!present) return std::unexpected(present.error());
  const std::string text = with_block(present->value_or(""), shell_block(vars));
  if (auto written = replace_file(file, text, Holds::bearer_token); !written) return written;
  if (session)
    for (const auto& var : vars) (void)session->set(var.name, var.value);
  return {};
}

core::Status remove_shell_env_vars(core::os::LoginEnvironment* session) {
  auto home = tool_home();
  if (!home) return std::unexpected(home.error());
  const fs::path file = shell_startup_file(*home);
  auto present = load_text(file);
  if (!present) return std::unexpected(present.error());
  if (*present) {
    // No text comes back when the file has no marker line, and then it is not rewritten.
    if (auto text = without_block(**present))
      if (auto written = replace_file(file, *text); !written) return written;
  }
  // The session is cleared even when the file is missing or had no block. Empty arguments serve,
  // as only the names are used.
  if (session)
    for (const auto& var : telemetry_env_vars("", "", "")) (void)session->unset(var.name);
  return {};
}

core::shell::CommandResult configure_goose(const HubState& state) {
  const auto hub = hub_link(state);
  if (auto set = set_shell_env_vars(hub, state.login_env.get()); !set) return std::unexpected(set.error().message());
  return "Configured \u2014 OTLP env vars \u2192 " + hub.host + ":4318 \u2014 restart shell to apply";
}

core::shell::CommandResult unconfigure_goose(const HubState& state) {
  if (auto removed = remove_shell_env_vars(state.login_env.get()); !removed)
    return std::unexpected(removed.error().message());
  return "Unconfigured \u2014 OTLP env vars removed";
}

}  // namespace pellmoor::connections
