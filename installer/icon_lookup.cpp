/*
 * Picks the image for an entry's row, trying the named resource first and the application's own
 * desktop entry second.
 */
#include "installer/icon_lookup.hpp"

#include "installer/desktop_entry.hpp"
#include "installer/desktop_integration.hpp"

namespace belmorix_installer {

namespace fs = std::filesystem;

std::optional<fs::path> icon_source(const AppEntry& entry, const std::optional<fs::path>& resource_dir) {
  if (!resource_dir) return std::nullopt;
  // With an error code, exists() does not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  if (entry.icon_resource_name) {
    fs::path png = *resource_dir / (*entry.icon_resource_name + ".png");
    if (fs::exists(png, ec)) return png;
  }
  // Entries without an application directory have no desktop entry to consult.
  if (!entry.filename) return std::nullopt;
  const fs::path app_dir = *resource_dir / "Apps" / *entry.filename;
  auto desktop = read_app_desktop(app_dir);
  if (!desktop) return std::nullopt;
  auto icon = desktop->value("Icon");
  if (!icon) return std::nullopt;
  return icon_file_of(app_dir, *icon);
}

}  // namespace belmorix_installer
