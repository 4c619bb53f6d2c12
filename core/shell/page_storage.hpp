#pragma once
// Storage that a page keeps across launches. The bridge serves each launch on
// a new port, so the page's origin, and with it the web view's own local
// storage, changes at every start; these two commands keep texts in the
// application's data directory instead:
//   page_storage_get {key}         -> the stored text, or null
//   page_storage_set {key, value}  -> null; a null value removes the key
// Both run on the main thread, one at a time (each set is a quick atomic
// write of the whole file, mode 0600).

#include <filesystem>
#include <string_view>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace core::shell {

inline constexpr std::string_view kPageStorageFile = "page_storage.json";

// The store is `file` (a SettingsStore), opened at the first call that finds
// it readable: while it is not a JSON object the commands fail with that
// reason and leave it untouched.
Status add_page_storage_commands(CommandRegistry& registry, std::filesystem::path file);

}  // namespace core::shell
