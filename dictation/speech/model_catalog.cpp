/*
 * Builds the fixed list of models with their download addresses and ties a model name to its file
 * on disk. Every lookup by name goes through model_file, which turns away names that could lead
 * out of the directory, so model_path and delete_model share that check. Nothing is cached: each
 * listing reads the base address and looks for the files again.
 */
#include "dictation/speech/model_catalog.hpp"

#include <array>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"
#include "dictation/data_dir.hpp"
#include "dictation/speech/service_client.hpp"

namespace murmelle::models::downloader {
namespace fs = std::filesystem;

std::string models_base_url() {
  return speech::base_url("MURMELLE_MODELS_URL", "https://huggingface.co/ggerganov/whisper.cpp/resolve/main");
}

std::vector<ModelCatalogEntry> catalog() {
  struct Row {
    const char* name;
    const char* display_name;
    std::uint32_t size_mb;
  };
  static constexpr std::array<Row, 7> kRows = {{
      {"tiny.en", "Tiny English", 75},
      {"base.en", "Base English", 142},
      {"small.en", "Small English", 466},
      {"medium.en", "Medium English", 1457},
      {"tiny", "Tiny (multilingual)", 75},
      {"base", "Base (multilingual)", 142},
      {"small", "Small (multilingual)", 466},
  }};
  const std::string base = models_base_url();
  std::vector<ModelCatalogEntry> entries;
  for (const auto& row : kRows)
    entries.push_back({row.name, row.display_name, row.size_mb, base + "/ggml-" + row.name + ".bin"});
  return entries;
}

bool is_plain_model_name(std::string_view name) {
  // Keeps "ggml-" + name + ".bin" a single path component. "tiny.en" passes because one dot is
  // allowed; "../x" fails. A NUL would end the path early in the system call.
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

fs::path models_dir() {
  fs::path dir = murmelle_data_dir() / "models";
  (void)core::files::create_dirs(dir);
  return dir;
}

std::optional<fs::path> model_file(std::string_view name) {
  if (!is_plain_model_name(name)) return std::nullopt;
  return models_dir() / ("ggml-" + std::string(name) + ".bin");
}

std::optional<fs::path> model_path(std::string_view name) {
  auto file = model_file(name);
  std::error_code ec;
  // With an error code exists() does not throw, so a file that cannot be examined counts as not
  // downloaded.
  if (!file || !fs::exists(*file, ec)) return std::nullopt;
  return file;
}

core::json::OrderedJson list_models() {
  auto models = core::json::OrderedJson::array();
  for (const auto& entry : catalog()) {
    auto path = model_path(entry.name);
    core::json::OrderedJson info;
    info["name"] = entry.name;
    info["displayName"] = entry.display_name;
    info["sizeMb"] = entry.size_mb;
    info["downloaded"] = path.has_value();
    info["path"] = path ? core::json::OrderedJson(core::utf8_lossy(path->native())) : core::json::OrderedJson();
    info["url"] = entry.url;
    models.push_back(std::move(info));
  }
  return models;
}

core::Status delete_model(std::string_view name) {
  auto file = model_file(name);
  if (!file) return core::fail("Invalid model name: " + std::string(name));
  std::error_code ec;
  // Looks at the link itself, so a dangling symbolic link, which model_path reports as absent, is
  // still removed.
  if (!fs::exists(fs::symlink_status(*file, ec))) return {};
  // remove() also returns false when the file vanished after the check; only a set error code is a
  // failure.
  if (!fs::remove(*file, ec) && ec) return core::fail(ec.message());
  return {};
}

}  // namespace murmelle::models::downloader
