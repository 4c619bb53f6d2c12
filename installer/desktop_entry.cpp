/*
 * Turns the text of an app.desktop into ordered key and value pairs and looks single values up in
 * them. Parsing leaves escapes as they are, so that a value can be written into another desktop
 * entry unchanged; value() decodes them on request.
 */
#include "installer/desktop_entry.hpp"

#include <sstream>

#include "core/base/files.hpp"

namespace belmorix_installer {

namespace fs = std::filesystem;

// The first line with the key wins when it occurs twice.
std::optional<std::string> DesktopEntry::value(const std::string& key) const {
  for (const auto& [k, raw] : keys) {
    if (k != key) continue;
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A backslash that ends the value has nothing to escape and is kept.
      if (raw[i] != '\\' || i + 1 == raw.size()) {
        out += raw[i];
        continue;
      }
      switch (raw[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Covers the doubled backslash, and drops the backslash before a character that has no
        // escape of its own.
        default: out += raw[i];
      }
    }
    return out;
  }
  return std::nullopt;
}

DesktopEntry parse_desktop_entry(const std::string& text) {
  DesktopEntry entry;
  std::istringstream lines(text);
  bool in_group = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Set anew at each header, so another group's keys are skipped.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // Only the first '=' splits: "Exec=a --x=b" gives the value "a --x=b".
    const auto eq = line.find('=');
    if (!in_group || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    entry.keys.emplace_back(std::move(key), std::move(value));
  }
  return entry;
}

core::Result<DesktopEntry> read_app_desktop(const fs::path& app_dir) {
  // Two layers: the outer result carries a read error, the inner optional is empty when there was
  // no file to read.
  auto text = core::files::read_regular_file(app_dir / kAppDesktopFile);
  if (!text) return std::unexpected(text.error());
  if (!*text) return core::fail("no " + std::string(kAppDesktopFile) + " in " + app_dir.string());
  return parse_desktop_entry(**text);
}

}  // namespace belmorix_installer
