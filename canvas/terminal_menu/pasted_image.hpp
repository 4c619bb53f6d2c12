#pragma once
// A clipboard image kept as a PNG file for a shell program to open by its
// path. The files stay: what was pasted may be read any time later.

#include <cstdint>
#include <filesystem>

#include "core/base/error.hpp"
#include "core/os/clipboard/clipboard.hpp"

namespace tessaly::terminal_menu {

// The user's runtime directory, which no one else may enter; without one,
// a private directory under `data_dir`.
std::filesystem::path pasted_image_dir(const std::filesystem::path& data_dir);

// "tessaly-img-<now_ms>.png" in `dir`, created anew with mode 0600: a name
// that already exists, even as a dangling link, is never written through.
core::Result<std::filesystem::path> save_pasted_image(const core::os::ClipboardImage& image,
                                                      const std::filesystem::path& dir, std::int64_t now_ms);

}  // namespace tessaly::terminal_menu
