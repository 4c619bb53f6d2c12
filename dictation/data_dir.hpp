#pragma once
// Where Murmelle keeps its own data: the history database and the local
// speech models.

#include <filesystem>

namespace murmelle {

// murmelle/ under the user's data directory, under the working directory
// when there is none.
std::filesystem::path murmelle_data_dir();

}  // namespace murmelle
