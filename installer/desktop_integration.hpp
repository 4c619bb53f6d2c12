#pragma once
// An installed application directory made reachable: its entry in the
// desktop's application menu, its icon in the icon theme, and a link to its
// program in the user's bin folder.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "installer/desktop_entry.hpp"
#include "installer/install_places.hpp"

namespace belmorix_installer {

// From the directory's app.desktop: `Exec` is the program's path inside the
// directory (bin/pellmoor), `Icon` names a PNG in its icons/ folder.
//
// The menu entry belmorix-<program>.desktop is written into the directory
// itself (its own keys, `Exec` and `Icon` made absolute for the directory's
// place once installed, `installed_dir`), while the copy is still being
// made: it is swapped in with the rest and needs no flush of its own.
core::Status write_menu_entry(const std::filesystem::path& app_dir, const std::filesystem::path& installed_dir,
                              const InstallPlaces& places);
// Links, each replaced in one step: <applications>/belmorix-<program>.desktop
// to that entry, <icons>/belmorix-<program>.png to the icon, and
// <bin>/<program> to the program.
core::Status link_into_desktop(const std::filesystem::path& installed_dir, const InstallPlaces& places);
// Both, for a directory already in its place.
core::Status add_to_desktop(const std::filesystem::path& app_dir, const InstallPlaces& places);

// The icon file that an `Icon` value names in a directory's icons/ folder:
// ".png" is appended unless the value ends so.
std::filesystem::path icon_file_of(const std::filesystem::path& app_dir, const std::string& icon_value);

// The menu entry's text: `entry`'s lines in order, `Exec` and `Icon`
// replaced (or added) with the given absolute paths, quoted as desktop
// entries require; without an icon, no `Icon` key.
std::string menu_entry_text(const DesktopEntry& entry, const std::filesystem::path& program,
                            const std::optional<std::filesystem::path>& icon);

}  // namespace belmorix_installer
