#pragma once
// Which image file a row's icon comes from. Whatever does not read as an
// image there gives the entry's tile instead; a file that was chosen and
// fails does not send the lookup on to the next place.

#include <filesystem>
#include <optional>

#include "installer/catalogue.hpp"

namespace belmorix_installer {

// 1. <resources>/<icon resource name>.png, when the entry names one and it is there;
// 2. else, for an application directory, the icon its app.desktop names in
//    <resources>/Apps/<filename>/icons/;
// none (the tile) when neither applies.
std::optional<std::filesystem::path> icon_source(const AppEntry& entry,
                                                 const std::optional<std::filesystem::path>& resource_dir);

}  // namespace belmorix_installer
