/*
 * Edits Claude Code's settings.json so that tool events reach a capture script and telemetry goes
 * to a chosen endpoint. The old file is read and checked first, then backed up; the script is
 * written, hooks and environment are merged in memory, the bridge is registered, and settings.json
 * is replaced last. Merging removes the entries recognised by their command text as this writer's
 * own and appends fresh ones, so repeated runs do not pile up duplicates and hooks of other
 * programs stay.
 */
#include "memory/settings_writer.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/base/shell_quote.hpp"
#include "core/base/trim.hpp"
#include "core/base/utf8.hpp"
#include "core/base/vault_replies.hpp"
#include "memory/config.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel::settings_writer {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Each name serves both as a key under hooks in settings.json and as the --event-type argument of
// the script.
constexpr const char* kGraphwickEvents[] = {"PostToolUse", "PreToolUse", "SessionStart",
                                            "Stop",        "SubagentStart", "SubagentStop"};

std::string path_text(const fs::path& path) { return core::utf8_lossy(path.string()); }

// Commands this writer put there: the capture hook and Graphwick's script.
bool own_command(const Json& hook) {
  // A substring finds the command whatever home folder or quoting it was written with. If
  // own_hooks() ever writes other paths, these texts must still match the old ones as well, or the
  // next run leaves the old entry beside the new one.
  auto command = core::json::string_member(hook, "command");
  return command && (command->find("/.claude/hooks/capture.sh") != std::string::npos ||
                     command->find(".graphwick/send_event.py") != std::string::npos);
}

bool is_group(const Json& item) { return item.is_object() && item.contains("hooks") && item["hooks"].is_array(); }

// The event's entries less this writer's, bare or inside groups; a group
// left with no hook goes with them.
Json foreign_entries(const Json& entries) {
  Json kept = Json::array();
  for (Json item : entries) {
    if (own_command(item)) continue;
    if (is_group(item)) {
      auto& hooks = item["hooks"];
      // The count tells a group emptied here from one that came empty: a group with one hook of
      // this writer has before at 1 and is dropped, while a group that already had none has before
      // at 0 and is kept.
      const auto before = hooks.size();
      hooks.erase(std::remove_if(hooks.begin(), hooks.end(), own_command), hooks.end());
      if (hooks.empty() && before > 0) continue;
    }
    kept.push_back(std::move(item));
  }
  return kept;
}

Json entry(const std::string& command, bool with_matcher) {
  // Json::array keeps the single hook inside a list, which is the shape is_group() recognises on
  // the next run; the inner braces hold name and value pairs and make an object.
  Json group{{"hooks", Json::array({Json{{"type", "command"}, {"command", command}}})}};
  // An empty matcher makes Claude Code run the hook for every tool.
  if (with_matcher) group["matcher"] = "";
  return group;
}

// Event name to the entries this writer adds, in order.
Json own_hooks(const fs::path& capture) {
  Json hooks = Json::object();
  // PostToolUse is created first, so the capture hook precedes Graphwick's there; the other events
  // appear only when Graphwick's script is found.
  hooks["PostToolUse"] = Json::array({entry(core::shell_quote(path_text(capture)), true)});
  if (auto script = graphwick_send_event_path())
    for (const char* event : kGraphwickEvents) {
      // True for PostToolUse and PreToolUse; the session, stop and subagent events have no tool
      // name to match.
      const bool tool_event = std::string_view(event).ends_with("ToolUse");
      hooks[event].push_back(
          entry("python3 " + core::shell_quote(*script) + " --event-type " + event, tool_event));
    }
  return hooks;
}

Json merged_hooks(const Json& old_hooks, const Json& own) {
  Json hooks = old_hooks.is_object() ? old_hooks : Json::object();
  // Old entries are removed under every event, not just those written now, so they also go when
  // Graphwick's script has since disappeared.
  for (auto& [event, entries] : hooks.items())
    if (entries.is_array()) entries = foreign_entries(entries);
  for (const auto& [event, entries] : own.items()) {
    // operator[] inserts null for a missing event, so this one test covers both an absent event
    // and one whose value is not a list.
    if (!hooks[event].is_array()) hooks[event] = Json::array();
    for (const auto& e : entries) hooks[event].push_back(e);
  }
  // An event whose only entries were this writer's, now gone, is dropped.
  for (auto it = hooks.begin(); it != hooks.end();)
    it = it->is_array() && it->empty() ? hooks.erase(it) : std::next(it);
  return hooks;
}

struct Telemetry {
  std::string endpoint;
  std::string token;
  // When empty, set_telemetry() leaves NODE_EXTRA_CA_CERTS as it finds it.
  std::string cert_path;
};

// A configured hub whose certificate path is blank is reached through the
// hub's own certificate, as the app's link takes it: Claude Code gets the
// copy kept for the server, which the hub's file just refreshed.
core::Result<std::optional<Telemetry>> telemetry_target() {
  // Three sources are tried and the first match wins: a configured hub, a detected hub, then a
  // configured Graphwick host. No match is a success holding no value, on which apply() leaves the
  // env section alone; the one error raised here is a hub certificate that cannot be stored.
  const auto& profile = neurovel::config::profile();
  if (auto host = sidecar_kit::config::get_pellmoor_host(profile)) {
    auto cert = sidecar_kit::config::stored_link_cert_file(profile);
    if (!cert) return core::fail("cannot keep the hub's certificate for Claude Code: " + cert.error().message());
    return Telemetry{"https://" + *host + ":4318", sidecar_kit::config::get_pellmoor_token(profile).value_or(""),
                     std::move(*cert)};
  }
  if (auto detected = sidecar_kit::config::auto_detect_pellmoor(profile)) {
    const fs::path cert =
        core::paths::app_support_dir().value_or(fs::path()) / "pellmoor" / "tls" / "server.crt";
    return Telemetry{"https://" + detected->host + ":4318", detected->token, path_text(cert)};
  }
  // This host becomes the endpoint unchanged, without the scheme and port that are added for a
  // hub.
  if (auto host = neurovel::config::get_graphwick_host())
    return Telemetry{*host, neurovel::config::get_graphwick_token().value_or(""),
                     neurovel::config::get_graphwick_cert_path().value_or("")};
  return std::nullopt;
}

void set_telemetry(Json& env, const Telemetry& t) {
  // Only these names are overwritten; other variables in env keep their values.
  env["CLAUDE_CODE_ENABLE_TELEMETRY"] = "1";
  env["OTEL_EXPORTER_OTLP_ENDPOINT"] = t.endpoint;
  env["OTEL_EXPORTER_OTLP_PROTOCOL"] = "http/json";
  // The variable holds name=value pairs, hence an equals sign where an HTTP header has a colon.
  env["OTEL_EXPORTER_OTLP_HEADERS"] = "Authorization=Bearer " + t.token;
  env["OTEL_LOGS_EXPORTER"] = "otlp";
  env["OTEL_METRICS_EXPORTER"] = "otlp";
  env["OTEL_TRACES_EXPORTER"] = "otlp";
  if (!t.cert_path.empty()) env["NODE_EXTRA_CA_CERTS"] = t.cert_path;
}

void print(const Environment& env, const std::string& line) {
  if (env.print_line) {
    env.print_line(line);
    return;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// settings.json.bak.<yyyymmdd-hhmmss>, then -2, -3... beside it: an earlier
// backup is never replaced. 0600: the file may hold tokens.
core::Result<fs::path> back_up(const fs::path& settings, const std::string& content) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // The stamp takes 15 characters and a terminator; strftime returns 0 if it would not fit.
  char stamp[32];
  if (::gmtime_r(&now, &utc) == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc) == 0)
    return core::fail("the clock cannot be read as a UTC time");
  const std::string base = settings.string() + ".bak." + stamp;
  // The first name has no suffix, the following ones run from -2 to -999, and after that the
  // backup fails.
  for (int n = 1; n < 1000; ++n) {
    const fs::path name = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
    auto made = core::files::create_new_file(name, content, 0600);
    if (made) return name;
    std::error_code ec;
    // Tells a taken name from a real failure: if something exists there the next number is tried,
    // otherwise the creation failed for another reason and that error is returned. Not following
    // links makes a dangling link count as taken.
    if (!fs::exists(fs::symlink_status(name, ec))) return std::unexpected(std::move(made.error()));
  }
  return core::fail("no free backup name for " + path_text(settings));
}

}  // namespace

std::optional<std::string> graphwick_send_event_path() {
  auto home = core::paths::home_dir();
  if (!home) return std::nullopt;
  const fs::path script = *home / ".graphwick" / "send_event.py";
  std::error_code ec;
  // The link itself is looked at, so a script that is a link counts as present even when its
  // target is missing.
  if (!fs::exists(fs::symlink_status(script, ec))) return std::nullopt;
  return path_text(script);
}

// Only the TLS folder and the vault texts are fixed when the script is built; port and token are
// looked up at each run. For "api": 9000 in client_config.json the first grep keeps the pair and
// the second its trailing digits, 9000; without a match the port is 8076. Sending happens in the
// background with its output discarded, so Claude does not wait for curl, which gives up after 5
// seconds.
std::string capture_script(const fs::path& tls_dir) {
  // The quoted 'PY' keeps the shell from expanding anything in the Python text, which therefore
  // must not contain a line that is just PY. read returns non-zero when it reaches the end of that
  // text, so adding set -e would end the script there. The inserted Python function has to end
  // with a line break, because the next statement follows it directly.
  return "#!/bin/bash\n"
         "# Claude Code hook \xE2\x80\x94 captures tool events into Neurovel memory.\n"
         "# Written by Neurovel into ~/.claude/settings.json under PostToolUse hooks.\n"
         "#\n"
         "# The hook receives a JSON payload on stdin with tool_name, tool_input,\n"
         "# tool_response, session_id, and project_path. It goes to the memory\n"
         "# server's capture endpoint over HTTPS, with the server's token and\n"
         "# certificate read from its TLS directory each time, so a new identity or\n"
         "# port applies at once. BRISVOLT_URL, when set, replaces the address.\n"
         "\n"
         "NEUROVEL_TLS_DIR=" + core::shell_quote(path_text(tls_dir)) + "\n"
         "PORT=\"$(grep -o '\"api\"[[:space:]]*:[[:space:]]*[0-9]*' \"$NEUROVEL_TLS_DIR/client_config.json\" 2>/dev/null"
         " | grep -o '[0-9]*$' | head -n 1)\"\n"
         "TOKEN=\"$(cat \"$NEUROVEL_TLS_DIR/token\" 2>/dev/null)\"\n"
         "BRISVOLT_URL=\"${BRISVOLT_URL:-https://localhost:${PORT:-8076}}\"\n"
         "\n"
         "# The answer of a vault tool that may carry a secret is replaced by a marker\n"
         "# before the input leaves; every other input goes as it came. Without\n"
         "# python3 an input that names a vault tool is not sent at all.\n"
         "read -r -d '' WITHHOLD <<'PY'\n"
         "import json, sys\n" +
         core::vault_replies::python_function() +
         "raw = sys.stdin.buffer.read()\n"
         "try:\n"
         "    hook = json.loads(raw)\n"
         "except ValueError:\n"
         "    hook = None\n"
         "if isinstance(hook, dict) and withhold_vault_reply(hook):\n"
         "    raw = json.dumps(hook).encode(\"utf-8\")\n"
         "sys.stdout.buffer.write(raw)\n"
         "PY\n"
         "\n"
         "# POST to capture endpoint (fire-and-forget, don't block Claude). The token\n"
         "# goes in a header file, never on a command line others can read.\n"
         "send() {\n"
         "  curl -s -X POST \"${BRISVOLT_URL}/capture\" \\\n"
         "    -H \"Content-Type: application/json\" \\\n"
         "    -H @<(printf 'Authorization: Bearer %s\\n' \"$TOKEN\") \\\n"
         "    --cacert \"$NEUROVEL_TLS_DIR/server.crt\" \\\n"
         "    --data-binary @- \\\n"
         "    --max-time 5\n"
         "}\n"
         "\n"
         "# stdin is passed on explicitly, as a background job would get /dev/null.\n"
         "if command -v python3 > /dev/null 2>&1; then\n"
         "  { python3 -c \"$WITHHOLD\" | send; } <&0 > /dev/null 2>&1 &\n"
         "else\n"
         "  INPUT=$(cat)\n"
         "  case $INPUT in\n"
         "  " + core::vault_replies::shell_pattern() + ") ;;\n"
         "  *) { printf '%s' \"$INPUT\" | send; } > /dev/null 2>&1 & ;;\n"
         "  esac\n"
         "fi\n";
}

core::Result<std::string> apply(const Environment& env) {
  auto home = core::paths::home_dir();
  if (!home) return core::fail("no home dir");
  const fs::path settings_path = *home / ".claude" / "settings.json";

  // Everything is read and judged before anything is written.
  auto existing = core::files::read_regular_file(settings_path, std::size_t{64} << 20);
  // A successful result may still hold no text, which is handled as having no old file: settings
  // start as an empty object, no backup is made and the mode stays 0600.
  if (!existing) return std::unexpected(std::move(existing.error()));
  Json settings = Json::object();
  // A file that does not parse is the user's to mend: rewritten, its hooks
  // would survive only in the backup.
  if (*existing && !core::trim_ascii_space(**existing).empty()) {
    try {
      settings = Json::parse(**existing);
    } catch (const Json::exception& e) {
      return core::fail(path_text(settings_path) + ": " + e.what());
    }
    // A file holding just null is treated like an empty one.
    if (settings.is_null()) settings = Json::object();
  }
  if (!settings.is_object()) return core::fail(path_text(settings_path) + ": not a JSON object");
  // A null env passes because it is replaced by an object once there is telemetry to set; another
  // type is refused rather than overwritten.
  if (settings.contains("env") && !settings["env"].is_object() && !settings["env"].is_null())
    return core::fail(path_text(settings_path) + ": env is not an object");

  // Settled before the backup and the script, so a failure here leaves the settings and hooks
  // untouched.
  auto telemetry = telemetry_target();
  if (!telemetry) return std::unexpected(std::move(telemetry.error()));

  // A new file is private because env may carry a token; an existing one keeps its own
  // permissions. The mask drops the file type bits, so 0100644 becomes 0644.
  mode_t mode = 0600;
  if (*existing) {
    struct stat st{};
    if (::stat(settings_path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    auto backup = back_up(settings_path, **existing);
    if (!backup) return std::unexpected(std::move(backup.error()));
    print(env, "[settings_writer] backed up to " + path_text(*backup));
  }

  const fs::path hooks_dir = *home / ".claude" / "hooks";
  if (auto made = core::files::create_dirs(hooks_dir); !made) return std::unexpected(std::move(made.error()));
  const fs::path capture = hooks_dir / "capture.sh";
  const auto& profile = neurovel::config::profile();
  // Written before settings.json names it, so the hook does not point at a script that is not
  // there yet. It must be executable, as the hook's command is the bare path.
  if (auto written = core::files::write_atomic(capture, capture_script(sidecar_kit::tls::tls_dir(profile)), 0755);
      !written)
    return std::unexpected(std::move(written.error()));

  settings["hooks"] = merged_hooks(settings.value("hooks", Json::object()), own_hooks(capture));
  if (*telemetry) {
    // Starts from the existing variables, so those that set_telemetry() does not touch survive.
    Json env_object = settings.contains("env") && settings["env"].is_object() ? settings["env"] : Json::object();
    set_telemetry(env_object, **telemetry);
    settings["env"] = std::move(env_object);
  }

  (void)(env.register_bridge ? env.register_bridge() : sidecar_kit::mcp_config::ensure_registered(profile));

  if (auto made = core::files::create_dirs(settings_path.parent_path()); !made)
    return std::unexpected(std::move(made.error()));
  // A settings file kept elsewhere through a link (a dotfiles repository) is
  // written where the link points, so the link stays.
  std::error_code ec;
  // weakly_canonical also resolves a path whose last parts do not exist yet, which plain canonical
  // treats as an error.
  fs::path target = fs::is_symlink(settings_path, ec) ? fs::weakly_canonical(settings_path, ec) : settings_path;
  if (ec) target = settings_path;
  if (auto written = core::files::write_atomic(target, core::json::pretty(settings), mode); !written)
    return std::unexpected(std::move(written.error()));
  // The path under the home folder is returned even when a link led the write elsewhere.
  return path_text(settings_path);
}

}  // namespace neurovel::settings_writer
