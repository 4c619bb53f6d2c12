#pragma once
// The tray on a desktop: an AppIndicator (StatusNotifierItem) with a GTK
// menu. Create and use it on the GTK main thread only.

#include <filesystem>
#include <memory>

#include "core/os/tray/tray.hpp"

namespace core::os {

// `id` names the indicator; icons are written under `icon_dir` (created
// private), because the indicator takes its image from a file.
std::unique_ptr<Tray> make_indicator_tray(const std::string& id, std::filesystem::path icon_dir);

}  // namespace core::os
