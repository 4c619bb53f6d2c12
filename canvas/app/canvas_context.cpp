/*
 * Joins the path afresh on each call; the fallback follows the working directory.
 */
#include "canvas/app/canvas_context.hpp"

#include "core/base/paths.hpp"

namespace tessaly {

std::filesystem::path canvas_data_dir() {
  if (auto base = core::paths::app_support_dir()) return *base / "com.tindleworks.tessaly";
  return ".";
}

}  // namespace tessaly
