/*
 * Carries the settings between settings.json and memory. Reading passes through strict parsing and
 * the schema, and load_settings answers a failure at any step with the defaults; writing turns the
 * record into JSON and replaces the whole file atomically. A caller that changes one member
 * therefore loads the record, edits it and stores it again.
 */
#include "hub/app/settings.hpp"

#include "core/base/files.hpp"
#include "hub/app/agent_ports.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;

// Written with the ordinary mode of a new file: the settings hold no secret.
constexpr mode_t kSettingsMode = 0644;

core::Result<std::map<std::string, std::uint16_t>> read_ports(const Json& object) {
  if (!object.is_object()) return core::fail("invalid type, expected a map of ports");
  std::map<std::string, std::uint16_t> ports;
  for (const auto& [name, port] : object.items()) {
    // Whole numbers only; an unsigned value past the signed range reads negative here.
    const std::int64_t value = port.is_number_integer() ? port.get<std::int64_t>() : -1;
    // The range is tested before the cast, which would wrap 65536 to 0. One bad port fails the
    // whole record, so load_settings then gives the defaults.
    if (value < 0 || value > 65535)
      return core::fail("invalid value " + core::json::compact(port) + " for `" + name +
                        "`, expected u16");
    ports.emplace(name, static_cast<std::uint16_t>(value));
  }
  return ports;
}

}  // namespace

Settings Settings::defaults() {
  Settings settings;
  for (const auto& [name, port] : kAgentPorts) settings.agent_ports.emplace(name, port);
  return settings;
}

const core::json::RecordSchema<Settings>& Settings::schema() {
  using core::json::field;
  // Built once, on first use. The order of the fields is also that of the array form, so moving
  // one changes how such a file is read.
  static const core::json::RecordSchema<Settings> s{"Settings",
                                                    {field("agent_ports", &Settings::agent_ports, read_ports),
                                                     field("advertised_host", &Settings::advertised_host),
                                                     field("retention_days", &Settings::retention_days)}};
  return s;
}

core::Result<Settings> parse_settings(std::string_view text) {
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(node.error());
  return core::json::read_as<Settings>(*node);
}

core::json::OrderedJson settings_json(const Settings& settings) {
  core::json::OrderedJson out;
  // Set even when there are no ports, because reading requires `agent_ports`.
  out["agent_ports"] = core::json::OrderedJson::object();
  for (const auto& [name, port] : settings.agent_ports) out["agent_ports"][name] = port;
  if (settings.advertised_host) out["advertised_host"] = *settings.advertised_host;
  if (settings.retention_days.value_or(0) > 0) out["retention_days"] = *settings.retention_days;
  return out;
}

Settings load_settings(const std::filesystem::path& data_dir) {
  auto text = core::files::read_file(data_dir / kSettingsFile);
  if (!text) return Settings::defaults();
  auto settings = parse_settings(*text);
  // No part of a record that fails to parse is kept.
  return settings ? std::move(*settings) : Settings::defaults();
}

core::Status store_settings(const std::filesystem::path& data_dir, const Settings& settings) {
  return core::files::write_atomic(data_dir / kSettingsFile, core::json::pretty(settings_json(settings)), kSettingsMode);
}

}  // namespace pellmoor::commands
