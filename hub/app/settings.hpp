#pragma once
// The hub's user settings, kept in settings.json in its data directory. The
// hub never creates the file on its own; every reader falls back to the
// defaults while it is missing or cannot be read.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace pellmoor::commands {

inline constexpr std::string_view kSettingsFile = "settings.json";

struct Settings {
  // Application name to the port of its health check, as the settings page edits it.
  std::map<std::string, std::uint16_t> agent_ports;
  std::optional<std::string> advertised_host;
  // Days of events the store keeps; none (or 0) keeps everything.
  std::optional<std::uint32_t> retention_days;

  static Settings defaults();

  // Strict reading: `agent_ports` required, ports 0..65535, the optional
  // members missing or null, other members ignored; also the array form
  // [ports, host, days].
  static const core::json::RecordSchema<Settings>& schema();

  bool operator==(const Settings&) const = default;
};

core::Result<Settings> parse_settings(std::string_view text);

// The file's form: members in field order, the optional ones left out when
// absent (a retention of 0 counts as absent).
core::json::OrderedJson settings_json(const Settings& settings);

// The record in settings.json, or the defaults when the file is missing or unreadable.
Settings load_settings(const std::filesystem::path& data_dir);

// Replaces settings.json with the record, pretty-printed, atomically.
core::Status store_settings(const std::filesystem::path& data_dir, const Settings& settings);

}  // namespace pellmoor::commands
