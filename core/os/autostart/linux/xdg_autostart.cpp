/*
 * Turns launch at login into one desktop file per identifier: enabling writes it, disabling
 * removes it, and the query reads it back. All three get the path from autostart_file, so they
 * agree on the place and fail alike when there is no configuration directory. No state is kept in
 * memory, so a change made by another program shows at the next query.
 */
#include "core/os/autostart/linux/xdg_autostart.hpp"

#include <sstream>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;

// One argument of an Exec key: quoted when it holds anything but plain
// characters; inside quotes ", `, $ and \ take a backslash.
std::string exec_argument(std::string_view arg) {
  // An empty argument isn't plain: without quotes it would vanish from the command line.
  const bool plain = !arg.empty() && arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string_view::npos;
  std::string out;
  if (!plain) out += '"';
  for (char c : arg) {
    // Doubled so that it stands for itself; as % also forces quotes, 50% becomes "50%%".
    if (c == '%') {
      out += "%%";  // field codes start with %
      continue;
    }
    if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (!plain) out += '"';
  return out;
}

// A string value: backslash and line breaks escaped.
std::string value(std::string_view text) {
  // Escaping goes character by character, so a backslash added here is never escaped a second
  // time.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

std::string desktop_entry_text(const AutostartEntry& entry) {
  // The command line is escaped twice, first as arguments and then as a string value, since a
  // reader undoes both in reverse. The argument a$b becomes "a\$b" here and "a\\$b" in the file.
  std::string exec = exec_argument(entry.executable.string());
  for (const auto& a : entry.args) exec += " " + exec_argument(a);
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=" << value(entry.name) << "\n"
      << "Exec=" << value(exec) << "\n"
      << "Terminal=false\n"
      << "StartupNotify=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  return out.str();
}

// The identifier becomes the file name as it is, so enable, disable and enabled must be given the
// same one.
Result<fs::path> autostart_file(const std::string& identifier) {
  auto config = paths::config_dir();
  if (!config) return fail("neither XDG_CONFIG_HOME nor HOME is set");
  return *config / "autostart" / (identifier + ".desktop");
}

Status XdgAutostart::enable(const AutostartEntry& entry) {
  auto file = autostart_file(entry.identifier);
  if (!file) return std::unexpected(file.error());
  // The autostart directory may not exist yet in a fresh configuration.
  if (auto dir = files::create_dirs(file->parent_path()); !dir) return dir;
  return files::write_atomic(*file, desktop_entry_text(entry), 0644);
}

Status XdgAutostart::disable(const std::string& identifier) {
  auto file = autostart_file(identifier);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  // Removing a missing file sets no error code, which is what makes disabling an absent entry
  // succeed.
  fs::remove(*file, ec);
  if (ec) return fail("remove " + file->string(), Error(ec.message()));
  return {};
}

Result<bool> XdgAutostart::enabled(const std::string& identifier) const {
  auto file = autostart_file(identifier);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  // An existence check that fails with an error also counts as not enabled, because ec isn't
  // looked at.
  if (!fs::exists(*file, ec)) return false;
  auto text = files::read_file(*file);
  if (!text) return std::unexpected(text.error());
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);)
    if (line == "Hidden=true") return false;
  return true;
}

}  // namespace core::os
