#include "installer/desktop_integration.hpp"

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
  const std::string mark = key + "=";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, mark.size(), mark) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return mark;
}

std::string exec_line(const fs::path& program) {
  return line_of(core::os::desktop_entry_text({.executable = program}), "Exec");
}

std::string icon_line(const fs::path& icon) {
  return "Icon=" + line_of(core::os::desktop_entry_text({.name = icon.string()}), "Name").substr(5);
}

// A symbolic link at `link` to `target`, replacing whatever is there in one step.
core::Status link_atomically(const fs::path& target, const fs::path& link) {
  const fs::path temp = link.parent_path() / ("." + link.filename().string() + ".link-" + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0)
    return core::fail("cannot create " + temp.string() + ": " + std::strerror(errno));
  if (::rename(temp.c_str(), link.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return core::fail("cannot create " + link.string() + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace

fs::path icon_file_of(const fs::path& app_dir, const std::string& icon_value) {
  const bool has_png = icon_value.size() >= 4 && icon_value.ends_with(".png");
  return app_dir / "icons" / (has_png ? icon_value : icon_value + ".png");
}

std::string menu_entry_text(const DesktopEntry& entry, const fs::path& program, const std::optional<fs::path>& icon) {
  std::string text = "[Desktop Entry]\n";
  bool exec = false, with_icon = false;
  for (const auto& [key, raw] : entry.keys) {
    if (key == "Exec") {
      text += exec_line(program) + "\n";
      exec = true;
    } else if (key == "Icon") {
      if (icon && !with_icon) text += icon_line(*icon) + "\n";
      with_icon = true;
    } else {
      text += key + "=" + raw + "\n";
    }
  }
  if (!exec) text += exec_line(program) + "\n";
  if (icon && !with_icon) text += icon_line(*icon) + "\n";
  return text;
}

core::Status add_to_desktop(const fs::path& app_dir, const InstallPlaces& places) {
  auto entry = read_app_desktop(app_dir);
  if (!entry) return std::unexpected(entry.error());
  const auto exec = entry->value("Exec");
  if (!exec || exec->empty()) return core::fail(app_dir.string() + "/" + kAppDesktopFile + " names no program (Exec)");
  const fs::path program = app_dir / *exec;
  const std::string name = program.filename().string();
  std::error_code ec;
  if (!fs::exists(program, ec)) return core::fail("no program " + program.string());

  for (const auto& dir : {places.applications_dir, places.icons_dir, places.bin_dir})
    if (auto made = core::files::create_dirs(dir); !made) return made;

  std::optional<fs::path> icon;
  if (const auto icon_value = entry->value("Icon")) {
    icon = places.icons_dir / ("belmorix-" + name + ".png");
    auto image = core::files::read_file(icon_file_of(app_dir, *icon_value));
    if (!image) return std::unexpected(image.error());
    if (auto written = core::files::write_atomic(*icon, *image, 0644); !written) return written;
  }
  const fs::path menu_entry = places.applications_dir / ("belmorix-" + name + ".desktop");
  if (auto written = core::files::write_atomic(menu_entry, menu_entry_text(*entry, program, icon), 0644); !written)
    return written;
  return link_atomically(program, places.bin_dir / name);
}

}  // namespace belmorix_installer
