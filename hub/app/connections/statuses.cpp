/*
 * Builds one row per agent tool from what is on the machine at the moment of the call. The probes
 * look for the program first and then in the file where the tool's telemetry settings belong,
 * whose contents decide between configured and not_configured; Cursor's row is fixed. A probe that
 * fails becomes a row and not an error, so one unreadable file does not hide the other tools.
 * connection_statuses() runs the probes one after another on the calling thread, and
 * get_connection_statuses() turns their rows into JSON.
 */
#include "hub/app/connections/statuses.hpp"

#include <chrono>
#include <optional>

#include "core/proc/process.hpp"
#include "hub/app/connections/shell_block_text.hpp"
#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

// pgrep answers at once; the limit only guards against a wedged one.
constexpr std::chrono::seconds kPgrepTimeLimit{5};

ConnectionInfo info(std::string tool, std::string status, std::string detail) {
  return {std::move(tool), std::move(status), std::move(detail)};
}

ConnectionInfo not_installed(std::string tool) { return info(std::move(tool), "not_detected", "not installed"); }

// pgrep takes the word as a pattern and ignores case, so a process whose name merely contains
// "claude" counts. A pgrep that cannot be started, or ends with anything but 0, reads as not
// running.
bool claude_running() {
  auto done = core::proc::run({.argv = {"pgrep", "-i", "claude"},
                               .out = core::proc::Output::discard,
                               .err = core::proc::Output::discard,
                               .time_limit = kPgrepTimeLimit});
  return done && done->status.success();
}

// ~/<name> when the home directory is known and the file is there.
std::optional<fs::path> tool_file(const char* name) {
  // The error_code form of exists() does not throw: a path that cannot be examined reads as
  // absent, which the callers report as not_configured.
  auto home = tool_home();
  std::error_code ec;
  if (!home || !fs::exists(*home / name, ec)) return std::nullopt;
  return *home / name;
}

// The file's text when it is there and reads.
std::optional<std::string> text_of(const fs::path& path) {
  // Two layers are folded into one here: a failed read and a file that is not there both come out
  // as none.
  auto text = load_text(path);
  return text ? *text : std::nullopt;
}

ConnectionInfo claude_code() {
  const std::string tool = "Claude Code";
  const bool running = claude_running();
  // Either sign is enough: a running process counts even when `which` does not find the program on
  // the hub's own PATH.
  if (!running && !binary_on_path("claude")) return not_installed(tool);
  const std::string idle = running ? "running" : "installed";
  auto home = tool_home();
  if (!home) return info(tool, "not_configured", "installed");
  const fs::path file = *home / ".claude" / "settings.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return info(tool, "not_configured", idle);
  const Json settings = read_json(file);
  const auto env = settings.find("env");
  // Only the presence of the endpoint as text is tested; its value is not compared with the hub's
  // address.
  if (env == settings.end() || !core::json::string_member(*env, "OTEL_EXPORTER_OTLP_ENDPOINT"))
    return info(tool, "not_configured", idle);
  const auto hooks = settings.find("hooks");
  // A missing relay hook changes the detail only; the endpoint alone makes the status configured.
  const bool relay = hooks != settings.end() && has_relay_hook(*hooks);
  return info(tool, "configured", relay ? "OTLP + hooks enabled" : "OTLP enabled (hooks missing)");
}

ConnectionInfo gemini_cli() {
  const std::string tool = "Gemini CLI";
  if (!binary_on_path("gemini")) return not_installed(tool);
  const auto file = tool_file(".gemini/settings.json");
  if (!file) return info(tool, "not_configured", "installed");
  const Json settings = read_json(*file);
  // value() may only be called on an object, so settings of another kind become a null Json here,
  // which the is_object() test below turns down.
  const Json telemetry = settings.is_object() ? settings.value("telemetry", Json()) : Json();
  // `enabled` has to be the JSON value true: the text "true" does not count, and an absent member
  // gives null, which differs as well.
  const bool on = telemetry.is_object() && telemetry.value("enabled", Json()) == Json(true) &&
                  core::json::string_member(telemetry, "otlpEndpoint");
  return on ? info(tool, "configured", "OTLP enabled") : info(tool, "not_configured", "installed");
}

ConnectionInfo codex_cli() {
  const std::string tool = "Codex CLI";
  if (!binary_on_path("codex")) return not_installed(tool);
  const auto file = tool_file(".codex/config.toml");
  if (!file) return info(tool, "not_configured", "installed");
  // The text is searched, not parsed as TOML. An unreadable file becomes empty text, which cannot
  // contain the table header and so ends as not_configured.
  const auto text = text_of(*file).value_or("");
  return text.find("[otel]") != std::string::npos ? info(tool, "configured", "OTLP enabled")
                                                  : info(tool, "not_configured", "installed");
}

// The variables are in place when the start-up file holds the whole block,
// as the configure commands write it.
ConnectionInfo goose() {
  const std::string tool = "Goose";
  if (!binary_on_path("goose")) return not_installed(tool);
  auto home = tool_home();
  // Only the start-up file of the current login shell is looked at: with zsh as that shell, a
  // block in ~/.bashrc does not count.
  const auto text = home ? text_of(shell_startup_file(*home)) : std::nullopt;
  return text && has_block(*text) ? info(tool, "configured", "OTLP via env vars")
                                  : info(tool, "not_configured", "installed");
}

}  // namespace

std::vector<ConnectionInfo> connection_statuses() {
  // A braced list is evaluated from left to right, which fixes the order of the rows. The helper
  // programs run in turn, so if each hit its 5 s limit the call would take about 25 s: one pgrep
  // and four `which`.
  return {claude_code(), gemini_cli(), codex_cli(), goose(), info("Cursor", "coming_soon", "not yet supported")};
}

core::shell::CommandResult get_connection_statuses() {
  auto list = core::json::OrderedJson::array();
  for (const auto& c : connection_statuses())
    list.push_back(core::json::OrderedJson{{"tool", c.tool}, {"status", c.status}, {"detail", c.detail}});
  return list;
}

}  // namespace pellmoor::connections
