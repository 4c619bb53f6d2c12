/*
 * Keeps a JSON object in memory and mirrors it to one file. open loads the object, get and keys
 * read it under the mutex, and set and remove build a changed copy, pass it to write and adopt it
 * only on success, so memory and file do not drift apart when a write fails.
 */
#include "core/shell/settings_store.hpp"

#include "core/base/files.hpp"

namespace core::shell {

namespace fs = std::filesystem;

Result<SettingsStore> SettingsStore::open(fs::path file) {
  auto text = files::read_regular_file(file);
  if (!text) return fail("cannot read " + file.string(), text.error());
  // No file yet counts as an empty store; an existing but empty file does not, since empty text is
  // no JSON object.
  if (!*text) return SettingsStore(std::move(file), json::OrderedJson::object());
  auto values = json::OrderedJson::parse(**text, nullptr, false);
  if (values.is_discarded() || !values.is_object()) return fail(file.string() + " is not a JSON object");
  return SettingsStore(std::move(file), std::move(values));
}

// Written out because a std::mutex cannot be moved; the new store gets its own. The other store's
// mutex is not taken, so no other thread may be using it.
SettingsStore::SettingsStore(SettingsStore&& other) noexcept
    : file_(std::move(other.file_)), values_(std::move(other.values_)) {}

std::optional<json::Json> SettingsStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released. A stored null comes back as a
  // null value, distinct from nullopt for an absent key.
  return json::Json(*it);
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : values_.items()) out.push_back(k);
  return out;
}

// Called with mutex_ already held; locking it again here would deadlock.
Status SettingsStore::write(const json::OrderedJson& values) const {
  if (auto dir = files::create_dirs(file_.parent_path()); !dir) return dir;
  return with_context(files::write_atomic(file_, json::pretty(values), 0600), "cannot write " + file_.string());
}

Status SettingsStore::set(std::string key, json::OrderedJson value) {
  std::lock_guard lock(mutex_);
  json::OrderedJson next = values_;
  next[key] = std::move(value);
  if (auto w = write(next); !w) return w;
  values_ = std::move(next);
  return {};
}

Status SettingsStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  // Removing an absent key succeeds without touching the file.
  if (!values_.contains(key)) return {};
  json::OrderedJson next = values_;
  next.erase(next.find(key));
  if (auto w = write(next); !w) return w;
  values_ = std::move(next);
  return {};
}

}  // namespace core::shell
