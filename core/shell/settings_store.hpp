#pragma once
// A JSON key-value store kept in one file of the application's data
// directory. Every change is written at once, atomically (mode 0600, as
// applications may keep tokens in it), so a crash leaves the old or the new
// file, never a torn one. Keys and the members of stored records keep the
// order they came in, so a record whose fields have a declared order is
// written in it. Safe to use from several threads.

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
  // Reads the file when it exists, as the suite reads every configuration
  // file (files::read_regular_file: a regular file only, opened without
  // blocking, up to a size cap), so a named pipe planted at the name cannot
  // hold up the start. A file that is not a JSON object is an error and is
  // left untouched.
  static Result<SettingsStore> open(std::filesystem::path file);

  SettingsStore(SettingsStore&& other) noexcept;

  std::optional<json::Json> get(std::string_view key) const;
  std::vector<std::string> keys() const;
  // The store in memory changes only when the file was written.
  Status set(std::string key, json::OrderedJson value);
  Status remove(std::string_view key);

  const std::filesystem::path& file() const { return file_; }

 private:
  SettingsStore(std::filesystem::path file, json::OrderedJson values)
      : file_(std::move(file)), values_(std::move(values)) {}
  Status write(const json::OrderedJson& values) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  json::OrderedJson values_;
};

}  // namespace core::shell
