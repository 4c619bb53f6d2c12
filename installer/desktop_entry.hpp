#pragma once
// An application directory's own desktop entry, `app.desktop`: its
// [Desktop Entry] group as written, and its keys' values unescaped.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error.hpp"

namespace belmorix_installer {

struct DesktopEntry {
  // The group's lines in order: key and raw (still escaped) value.
  std::vector<std::pair<std::string, std::string>> keys;

  // The value of `key` with its escapes (\s \n \t \r \\) read; none when absent.
  std::optional<std::string> value(const std::string& key) const;
};

inline constexpr const char* kAppDesktopFile = "app.desktop";

// Reads <app dir>/app.desktop.
core::Result<DesktopEntry> read_app_desktop(const std::filesystem::path& app_dir);

// The lines of [Desktop Entry] in `text`; comments, blank lines and other
// groups are left out.
DesktopEntry parse_desktop_entry(const std::string& text);

}  // namespace belmorix_installer
