/*
 * Gives pages two commands over one settings file: one reads a text by key, the other stores or
 * removes it. Both share a single PageStore and check their arguments before asking it for the
 * file, which is opened on first need and then kept open.
 */
#include "core/shell/page_storage.hpp"

#include <memory>
#include <optional>
#include <string>

#include "core/shell/command_table.hpp"
#include "core/shell/settings_store.hpp"

namespace core::shell {
namespace {

using json::Json;

// Used from the main thread only, so it needs no lock of its own.
class PageStore {
 public:
  explicit PageStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::expected<SettingsStore*, std::string> open() {
    // A failed open leaves store_ empty, so the next command tries again.
    if (!store_) {
      auto opened = SettingsStore::open(file_);
      if (!opened) return std::unexpected("page storage: " + opened.error().chain());
      store_.emplace(std::move(*opened));
    }
    return &*store_;
  }

 private:
  std::filesystem::path file_;
  std::optional<SettingsStore> store_;
};

// A text, or null to remove; a missing key is refused like any required one.
Decoded<std::optional<std::string>> text_or_null(const Args& args, std::string_view key) {
  // Null has to be caught before required() asks for a text. The result has three outcomes: "x"
  // gives a text, null an empty optional, and a missing key an error.
  if (auto it = args.object().find(key); it != args.object().end() && it->is_null()) return std::nullopt;
  auto text = args.required<std::string>(key);
  if (!text) return std::unexpected(text.error());
  return std::move(*text);
}

CommandResult get(PageStore& page, const Args& args) {
  auto key = args.required<std::string>("key");
  if (!key) return std::unexpected(key.error());
  auto store = page.open();
  if (!store) return std::unexpected(store.error());
  // Whatever else a hand-edited file holds there is no text the page stored.
  auto value = (*store)->get(*key);
  // A key that is not stored also answers null, the same as a value that is not text.
  return value && value->is_string() ? CommandResult(*value) : CommandResult(Json());
}

CommandResult set(PageStore& page, const Args& args) {
  auto key = args.required<std::string>("key");
  if (!key) return std::unexpected(key.error());
  auto value = text_or_null(args, "value");
  if (!value) return std::unexpected(value.error());
  auto store = page.open();
  if (!store) return std::unexpected(store.error());
  // *value tests the optional, not the text, so "" is stored like any other text and only null
  // removes the key.
  auto written = *value ? (*store)->set(*key, std::move(**value)) : (*store)->remove(*key);
  if (!written) return std::unexpected("page storage: " + written.error().chain());
  return Json();
}

}  // namespace

Status add_page_storage_commands(CommandRegistry& registry, std::filesystem::path file) {
  // Both commands hold a share of the store, so it lives as long as either of them and a write is
  // seen by the next read.
  auto page = std::make_shared<PageStore>(std::move(file));
  return add_all(registry, {
                               {"page_storage_get", RunOn::main_thread,
                                [page](const Args& args) { return get(*page, args); }},
                               {"page_storage_set", RunOn::main_thread,
                                [page](const Args& args) { return set(*page, args); }},
                           });
}

}  // namespace core::shell
