/*
 * Works out where the installer reads and writes, from its own location and the user's folders,
 * and words the caption that names the destination.
 */
#include "installer/install_places.hpp"

#include "core/base/paths.hpp"
#include "installer/command_runner.hpp"

namespace belmorix_installer {

namespace fs = std::filesystem;

std::optional<fs::path> own_resource_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // Two levels up from the program: /opt/suite/bin/installer gives /opt/suite/resources.
  fs::path resources = exe.parent_path().parent_path() / "resources";
  if (!fs::is_directory(resources, ec)) return std::nullopt;
  return resources;
}

core::Result<InstallPlaces> user_places() {
  auto data = core::paths::app_support_dir();
  auto home = core::paths::home_dir();
  // Both are required, because the links to programs go under the home folder even when the data
  // folder is set separately.
  if (!data || !home) return core::fail("neither HOME nor XDG_DATA_HOME names a folder to install into");
  return InstallPlaces{
      .resource_dir = own_resource_dir(),
      .destination = *data / "belmorix" / "apps",
      .applications_dir = *data / "applications",
      .icons_dir = *data / "icons" / "hicolor" / "256x256" / "apps",
      .bin_dir = *home / ".local" / "bin",
      .search_dirs = default_search_dirs(),
  };
}

std::string destination_caption(bool installed, const std::filesystem::path& destination) {
  // The same path serves both wordings; only the lead-in depends on whether the install is done.
  return (installed ? "All apps installed to " : "Will install to ") + core::paths::shown(destination);
}

}  // namespace belmorix_installer
