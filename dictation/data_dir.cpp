/*
 * Works the path out anew on each call; nothing is cached here.
 */
#include "dictation/data_dir.hpp"

#include "core/base/paths.hpp"

namespace murmelle {

std::filesystem::path murmelle_data_dir() {
  return core::paths::app_support_dir().value_or(std::filesystem::path(".")) / "murmelle";
}

}  // namespace murmelle
