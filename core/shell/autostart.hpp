#pragma once
// Launch at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default ~/.config).

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace core::shell {

struct AutostartEntry {
  std::string identifier;  // the file's name without ".desktop"
  std::string name;        // shown by session managers
  std::filesystem::path executable;
  std::vector<std::string> args;
};

// The entry's text; the command line is quoted so that paths with blanks or
// quotes reach the program as one argument each.
std::string desktop_entry_text(const AutostartEntry& entry);

Result<std::filesystem::path> autostart_file(const std::string& identifier);

Status enable_autostart(const AutostartEntry& entry);
// Removing an entry that is not there succeeds.
Status disable_autostart(const std::string& identifier);
// True when the entry exists and is not marked Hidden=true (the standard way
// for a desktop's settings to switch it off).
Result<bool> autostart_enabled(const std::string& identifier);

}  // namespace core::shell
