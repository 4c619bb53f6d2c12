#pragma once
// Where the installer reads from and writes to.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace belmorix_installer {

struct InstallPlaces {
  // The installer's own resources (`Apps/`, the icons); none when it has none.
  std::optional<std::filesystem::path> resource_dir;
  std::filesystem::path destination;       // the application directories go here
  std::filesystem::path applications_dir;  // the menu's desktop entries
  std::filesystem::path icons_dir;         // the menu's icons
  std::filesystem::path bin_dir;           // links to the programs, for a shell's PATH
  std::vector<std::filesystem::path> search_dirs;  // where an install command is looked for
};

// The folder `resources` beside the folder of the running program, when it
// is there.
std::optional<std::filesystem::path> own_resource_dir();

// This user's places: $XDG_DATA_HOME/belmorix/apps, $XDG_DATA_HOME/applications,
// $XDG_DATA_HOME/icons/hicolor/256x256/apps and ~/.local/bin.
core::Result<InstallPlaces> user_places();

// The window's caption under the list: where the suite will go, or went,
// named as the user would type it ("~/.local/share/belmorix/apps").
std::string destination_caption(bool installed, const std::filesystem::path& destination);

}  // namespace belmorix_installer
