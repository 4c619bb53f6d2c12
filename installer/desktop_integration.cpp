/*
 * Makes an application directory reachable from the desktop, working from what its app.desktop
 * says. write_menu_entry() puts a finished menu entry inside the directory, and
 * link_into_desktop() then points links in the user's folders at that entry, the icon and the
 * program. Both derive their names through facts_of() and menu_file_in(), so the second finds what
 * the first wrote. The order matters: linking fails when the entry has not been written.
 */
#include "installer/desktop_integration.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"
#include "core/os/autostart/linux/xdg_autostart.hpp"

namespace belmorix_installer {
namespace {

namespace fs = std::filesystem;

// core/os writes desktop entries already; its `Exec` line quotes a program
// path with blanks or quotes as one argument, and its `Name` line escapes a
// plain string value: the two forms the menu entry needs.
std::string line_of(const std::string& text, const std::string& key) {
  // Compared only at the start of a line, so "Exec=" does not match inside "TryExec=".
  const std::string mark = key + "=";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, mark.size(), mark) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  // Without such a line the caller still gets a well-formed one with an empty value.
  return mark;
}

std::string exec_line(const fs::path& program) {
  return line_of(core::os::desktop_entry_text({.executable = program}), "Exec");
}

std::string icon_line(const fs::path& icon) {
  // The icon path is passed through as a name to get it escaped, then the five characters of
  // "Name=" are cut off: "Name=/a/b.png" becomes "Icon=/a/b.png".
  return "Icon=" + line_of(core::os::desktop_entry_text({.name = icon.string()}), "Name").substr(5);
}

// A symbolic link at `link` to `target`, replacing whatever is there in one step.
core::Status link_atomically(const fs::path& target, const fs::path& link) {
  // The temporary link sits in the same folder because rename() replaces in one step only within
  // one file system. The process id keeps two installers apart, and the unlink clears a leftover
  // that would make symlink() fail.
  const fs::path temp = link.parent_path() / ("." + link.filename().string() + ".link-" + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0)
    return core::fail("cannot create " + temp.string() + ": " + std::strerror(errno));
  // An existing link at the destination is itself replaced, not followed, so what it pointed to is
  // untouched.
  if (::rename(temp.c_str(), link.c_str()) != 0) {
    // Kept before the cleanup, since unlink() may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    return core::fail("cannot create " + link.string() + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace

// Both "tessaly" and "tessaly.png" give icons/tessaly.png.
fs::path icon_file_of(const fs::path& app_dir, const std::string& icon_value) {
  const bool has_png = icon_value.size() >= 4 && icon_value.ends_with(".png");
  return app_dir / "icons" / (has_png ? icon_value : icon_value + ".png");
}

// Other keys are copied with their raw, still escaped values, so nothing is escaped twice. For
// example, "Exec=bin/pellmoor" becomes an Exec line with the absolute program path, while a Name
// line passes through as it was.
std::string menu_entry_text(const DesktopEntry& entry, const fs::path& program, const std::optional<fs::path>& icon) {
  std::string text = "[Desktop Entry]\n";
  bool exec = false, with_icon = false;
  for (const auto& [key, raw] : entry.keys) {
    if (key == "Exec") {
      text += exec_line(program) + "\n";
      exec = true;
    } else if (key == "Icon") {
      // Only the first Icon line is replaced and further ones are dropped; with no icon given,
      // each of them is dropped.
      if (icon && !with_icon) text += icon_line(*icon) + "\n";
      with_icon = true;
    } else {
      text += key + "=" + raw + "\n";
    }
  }
  // Reached with the flags unset when the entry lacked the key, which is then added at the end.
  if (!exec) text += exec_line(program) + "\n";
  if (icon && !with_icon) text += icon_line(*icon) + "\n";
  return text;
}

namespace {

// What an application directory's app.desktop says of it.
struct AppFacts {
  DesktopEntry entry;
  fs::path program;                 // inside the directory
  std::optional<fs::path> icon;     // inside the directory
  std::string name;                 // the program's file name
};

// The whole unescaped Exec value is taken as a path, not as a command line with arguments.
// "bin/pellmoor" gives the program <app_dir>/bin/pellmoor and the name "pellmoor", from which the
// menu file, icon link and program link are named. A missing or empty Exec is an error, a missing
// Icon is not.
core::Result<AppFacts> facts_of(const fs::path& app_dir) {
  auto entry = read_app_desktop(app_dir);
  if (!entry) return std::unexpected(entry.error());
  const auto exec = entry->value("Exec");
  if (!exec || exec->empty()) return core::fail(app_dir.string() + "/" + kAppDesktopFile + " names no program (Exec)");
  AppFacts facts{*entry, app_dir / *exec, std::nullopt, fs::path(*exec).filename().string()};
  if (const auto icon = entry->value("Icon")) facts.icon = icon_file_of(app_dir, *icon);
  return facts;
}

fs::path menu_file_in(const fs::path& app_dir, const std::string& name) {
  return app_dir / ("belmorix-" + name + ".desktop");
}

}  // namespace

core::Status write_menu_entry(const fs::path& app_dir, const fs::path& installed_dir, const InstallPlaces& places) {
  auto facts = facts_of(app_dir);
  if (!facts) return std::unexpected(facts.error());
  std::optional<fs::path> icon;
  // The entry names the link in the icons folder, not the file in the directory; that link appears
  // only once link_into_desktop() has run.
  if (facts->icon) icon = places.icons_dir / ("belmorix-" + facts->name + ".png");
  // Moves the program path from the copy to its final place by text alone, without touching the
  // disk: <app_dir>/bin/pellmoor becomes <installed_dir>/bin/pellmoor. This works while
  // installed_dir does not exist yet.
  const std::string text = menu_entry_text(facts->entry, installed_dir / facts->program.lexically_relative(app_dir), icon);
  // Part of a copy that is not in place yet: written like the copied files.
  const fs::path file = menu_file_in(app_dir, facts->name);
  // O_EXCL refuses a name that is already taken, even by a dangling link, so the directory must
  // not hold a menu entry of this name beforehand.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return core::fail("cannot create " + file.string() + ": " + std::strerror(errno));
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  if (::close(fd) != 0 || !whole) return core::fail("cannot write " + file.string() + ": " + std::strerror(error));
  return {};
}

core::Status link_into_desktop(const fs::path& installed_dir, const InstallPlaces& places) {
  auto facts = facts_of(installed_dir);
  if (!facts) return std::unexpected(facts.error());
  std::error_code ec;
  // Program, menu entry and icon are checked before anything is created, so an incomplete
  // directory leaves the user's folders and links as they were.
  if (!fs::exists(facts->program, ec)) return core::fail("no program " + facts->program.string());
  const fs::path menu_file = menu_file_in(installed_dir, facts->name);
  if (!fs::exists(menu_file, ec)) return core::fail("no menu entry " + menu_file.string());
  if (facts->icon && !fs::exists(*facts->icon, ec)) return core::fail("no icon " + facts->icon->string());

  for (const auto& dir : {places.applications_dir, places.icons_dir, places.bin_dir})
    if (auto made = core::files::create_dirs(dir); !made) return made;
  if (facts->icon)
    if (auto linked = link_atomically(*facts->icon, places.icons_dir / ("belmorix-" + facts->name + ".png")); !linked)
      return linked;
  // Linked after the icon, so the menu entry does not show up before the icon path it names can be
  // resolved. A failure here leaves the icon link in place.
  if (auto linked = link_atomically(menu_file, places.applications_dir / menu_file.filename()); !linked) return linked;
  return link_atomically(facts->program, places.bin_dir / facts->name);
}

core::Status add_to_desktop(const fs::path& app_dir, const InstallPlaces& places) {
  // The directory is already where it will stay, so it serves as both the place to write to and
  // the place the entry names.
  if (auto written = write_menu_entry(app_dir, app_dir, places); !written) return written;
  return link_into_desktop(app_dir, places);
}

}  // namespace belmorix_installer
