#pragma once
// A JSON key-value store kept in one file of the application's data
// directory. Every change is written at once, atomically (mode 0600, as
// applications may keep tokens in it), so a crash leaves the old or the new
// file, never a torn one. Safe to use from several threads.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace core::shell {

class SettingsStore {
 public:
  // Reads the file when it exists. A file that is not a JSON object is an
  // error and is left untouched.
  static Result<SettingsStore> open(std::filesystem::path file);

  SettingsStore(SettingsStore&& other) noexcept;

  std::optional<json::Json> get(std::string_view key) const;
  std::vector<std::string> keys() const;
  // The store in memory changes only when the file was written.
  Status set(std::string key, json::Json value);
  Status remove(std::string_view key);

  const std::filesystem::path& file() const { return file_; }

 private:
  SettingsStore(std::filesystem::path file, json::Json values) : file_(std::move(file)), values_(std::move(values)) {}
  Status write(const json::Json& values) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  json::Json values_;
};

}  // namespace core::shell
