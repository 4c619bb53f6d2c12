/*
 * Edits Claude Code's settings purely in memory, as a JSON tree; reading and writing the file is
 * left to the caller. settings_object has to come first, because set_env and add_relay_hooks index
 * the document by member name and need an object. Removal takes the variable names from the same
 * functions that supply them for setting, so a variable added there is also cleaned up.
 */
#include "hub/app/connections/claude_settings.hpp"

#include <algorithm>

namespace pellmoor::connections {
namespace {

Json relay_group() { return {{"hooks", Json::array({{{"type", "command"}, {"command", kRelayCommand}}})}}; }

bool is_group(const Json& item) {
  if (!item.is_object()) return false;
  auto entries = item.find("hooks");
  return entries != item.end() && entries->is_array();
}

// The list without relay entries, placed in it or inside its groups; a group
// that held only relay entries goes with them.
Json without_relay(const Json& list) {
  Json kept = Json::array();
  for (Json item : list) {
    if (is_relay_hook(item)) continue;
    // Only a group that holds a relay entry can be dropped here: hooks of [relay, user] become
    // [user], while [relay] alone goes as a whole. A user's group without one is copied unchanged.
    if (is_group(item) && group_has_relay_hook(item)) {
      auto& entries = item["hooks"];
      entries.erase(std::remove_if(entries.begin(), entries.end(), is_relay_hook), entries.end());
      if (entries.empty()) continue;
    }
    kept.push_back(std::move(item));
  }
  return kept;
}

// An unquoted path runs only while the home holds no blank.
void quote_relay_commands(Json& entries) {
  for (auto& entry : entries)
    if (entry.is_object() && core::json::string_member(entry, "command") == kUnquotedRelayCommand)
      entry["command"] = kRelayCommand;
}

void drop_if_empty(Json& settings, const char* member) {
  auto it = settings.find(member);
  if (it != settings.end() && it->is_object() && it->empty()) settings.erase(it);
}

}  // namespace

EnvVars telemetry_env(const HubLink& link) {
  return {{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"},
          {"OTEL_EXPORTER_OTLP_ENDPOINT", otlp_endpoint(link.host)},
          {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer " + link.token},
          {"NODE_EXTRA_CA_CERTS", link.cert}};
}

EnvVars exporter_env() {
  return {{"OTEL_METRICS_EXPORTER", "otlp"},
          {"OTEL_LOGS_EXPORTER", "otlp"},
          {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/protobuf"}};
}

EnvVars relay_env(const HubLink& link) {
  return {{"PELLMOOR_HOST", link.host}, {"PELLMOOR_TOKEN", link.token}, {"PELLMOOR_CERT", link.cert}};
}

core::Result<Json> settings_object(Json settings, const std::string& file) {
  if (settings.is_null()) return Json::object();
  if (!settings.is_object()) return core::fail(file + " does not hold a JSON object");
  return settings;
}

void set_env(Json& settings, const EnvVars& vars) {
  // Indexing creates a missing member as null, so the test below covers both an absent env and one
  // of another type.
  Json& env = settings["env"];
  if (!env.is_object()) env = Json::object();
  for (const auto& [name, value] : vars) env[name] = value;
}

void add_relay_hooks(Json& settings) {
  Json& hooks = settings["hooks"];
  if (!hooks.is_object()) hooks = Json::object();
  for (const char* event : kRelayEvents) {
    Json& list = hooks[event];
    if (list.is_null()) list = Json::array();
    if (!list.is_array()) continue;
    // The list is rebuilt so that a second run adds nothing. With [bare relay entry, user group]
    // the bare entry is skipped, the user group kept and a relay group appended; the next run
    // finds that group and leaves the list alone.
    Json kept = Json::array();
    for (Json item : list) {
      if (is_relay_hook(item)) continue;
      if (is_group(item)) quote_relay_commands(item["hooks"]);
      kept.push_back(std::move(item));
    }
    if (std::ranges::none_of(kept, group_has_relay_hook)) kept.push_back(relay_group());
    list = std::move(kept);
  }
}

void remove_connection(Json& settings) {
  if (auto env = settings.find("env"); env != settings.end() && env->is_object()) {
    // Only the names are used, so an empty link is enough; the values built from it are ignored.
    for (const auto& vars : {telemetry_env({}), exporter_env(), relay_env({})})
      for (const auto& [name, value] : vars) env->erase(name);
  }
  drop_if_empty(settings, "env");
  if (auto hooks = settings.find("hooks"); hooks != settings.end() && hooks->is_object()) {
    for (auto it = hooks->begin(); it != hooks->end();) {
      if (it->is_array()) *it = without_relay(*it);
      // erase returns the following entry, so advancing after it as well would skip one. Lists
      // that were empty beforehand go too.
      it = it->is_array() && it->empty() ? hooks->erase(it) : std::next(it);
    }
  }
  drop_if_empty(settings, "hooks");
}

}  // namespace pellmoor::connections
