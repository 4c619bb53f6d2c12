/*
 * Chooses where a pasted image goes and writes it there as a PNG. Encoding comes first, so an
 * image the encoder refuses leaves neither a directory nor a file behind.
 */
#include "canvas/terminal_menu/pasted_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/base/files.hpp"
#include "core/base/png.hpp"

namespace tessaly::terminal_menu {

std::filesystem::path pasted_image_dir(const std::filesystem::path& data_dir) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::filesystem::path dir(runtime);
    std::error_code ec;
    // A relative path or one that is not a directory falls through to data_dir; with ec given, a
    // failed lookup answers false instead of throwing.
    if (dir.is_absolute() && std::filesystem::is_directory(dir, ec)) return dir;
  }
  return data_dir / "pasted-images";
}

core::Result<std::filesystem::path> save_pasted_image(const core::os::ClipboardImage& image,
                                                      const std::filesystem::path& dir, std::int64_t now_ms) {
  auto png = core::png::encode_rgba(image.width, image.height, image.rgba);
  if (!png) return std::unexpected(png.error());
  if (auto made = core::files::create_private_dir(dir); !made) return std::unexpected(made.error());
  // A time before 1970 counts as 0, so -5 gives tessaly-img-0.png.
  auto path = dir / ("tessaly-img-" + std::to_string(std::max<std::int64_t>(now_ms, 0)) + ".png");
  if (auto written = core::files::create_new_file(path, *png, 0600); !written) return std::unexpected(written.error());
  return path;
}

}  // namespace tessaly::terminal_menu
