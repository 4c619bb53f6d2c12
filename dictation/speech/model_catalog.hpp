#pragma once
// The local speech models: a fixed catalogue of seven, kept as
// "ggml-<name>.bin" in the models directory. A model counts as downloaded
// exactly when its file is there; downloads write beside it under ".part"
// and rename when complete.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace murmelle::models::downloader {

struct ModelCatalogEntry {
  std::string name;
  std::string display_name;
  std::uint32_t size_mb;  // for display only
  std::string url;        // the model base URL, "/" and the file's name
};

// MURMELLE_MODELS_URL, else the public model host's folder of the files.
std::string models_base_url();

// In catalogue order.
std::vector<ModelCatalogEntry> catalog();

// A name that can stand inside the file name: not empty, no "/", no NUL,
// no "..". Other names never reach the file system.
bool is_plain_model_name(std::string_view name);

// <data directory>/murmelle/models ("murmelle/models" under the working
// directory when no data directory is known), created when missing; a
// failure to create it is left to the file operation that follows.
std::filesystem::path models_dir();

// "ggml-<name>.bin" in the models directory; none for a name that is not
// plain.
std::optional<std::filesystem::path> model_file(std::string_view name);

// The model file when it exists.
std::optional<std::filesystem::path> model_path(std::string_view name);

// One ModelInfo per catalogue entry: name, displayName, sizeMb, downloaded,
// path (null unless downloaded), url.
core::json::OrderedJson list_models();

// Removes the model's file; success when there is none. A name that is not
// plain is refused.
core::Status delete_model(std::string_view name);

}  // namespace murmelle::models::downloader
