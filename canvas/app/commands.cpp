#include "canvas/app/commands.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "canvas/app/canvas_state.hpp"
#include "canvas/app/chat_token.hpp"
#include "canvas/blueprint/blueprint_commands.hpp"
#include "canvas/knowledge/knowledge_commands.hpp"
#include "core/base/paths.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/page_storage.hpp"
#include "canvas/lockmere/vault_command_surface.hpp"
#include "canvas/pty/pane_commands.hpp"
#include "canvas/terminal_menu/pasted_image.hpp"
#include "canvas/terminal_menu/show_menu.hpp"

namespace tessaly::commands {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

// A board carries its cards' text and pasted images: far past the bridge's
// usual limit for a call.
constexpr std::size_t kBoardBodyLimit = 64 * 1024 * 1024;

std::unexpected<std::string> failed(const core::Error& error) { return std::unexpected(error.chain()); }

Json text_or_null(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(); }

}  // namespace

core::Status register_commands(core::shell::CommandRegistry& registry, const CanvasContext& context,
                               const hub::HubLink& hub_link) {
  const auto& dir = context.data_dir;
  const auto keychain = context.keychain;
  const auto save_on_close = context.save_on_close;
  const auto menu = context.terminal_menu;
  const auto application = context.application;
  const std::vector<core::shell::CommandEntry> entries = {
      // The saved board. Both run on the main thread, so a load never sees a save half done.
      {"load_canvas_state", RunOn::main_thread,
       [dir](const Args&) -> CommandResult { return text_or_null(load_canvas_state(dir)); }},
      {"save_canvas_state", RunOn::main_thread,
       [dir, save_on_close](const Args& args) -> CommandResult {
         auto state = args.required<std::string>("state");
         if (!state) return std::unexpected(state.error());
         if (auto saved = save_canvas_state(dir, *state); !saved) return std::unexpected(saved.error().message());
         save_on_close->saved();
         return Json();
       },
       kBoardBodyLimit},
      // A stored board the page could not apply, kept before its first save replaces it.
      {"set_aside_canvas_state", RunOn::main_thread,
       [dir, clock = context.clock](const Args&) -> CommandResult {
         auto kept = set_aside_canvas_state(dir, *clock);
         if (!kept) return std::unexpected(kept.error().message());
         return *kept ? Json((*kept)->string()) : Json();
       }},
      // GTK windows have no movable-by-background property: the page's top
      // bar is an ordinary part of the board, so there is nothing to switch.
      {"set_window_movable", RunOn::main_thread,
       [](const Args& args) -> CommandResult {
         auto movable = args.required<bool>("movable");
         if (!movable) return std::unexpected(movable.error());
         return Json();
       }},
      // Answers once the menu is handed to the main thread, which shows it
      // after this call has returned.
      {"show_terminal_context_menu", RunOn::main_thread,
       [dir, menu, application](const Args& args) -> CommandResult {
         auto pane = args.required<std::string>("paneId");
         if (!pane) return std::unexpected(pane.error());
         auto selection = args.required<std::string>("selection");
         if (!selection) return std::unexpected(selection.error());
         terminal_menu::show_terminal_context_menu(menu, application(), args.window(), {*pane, *selection},
                                                   terminal_menu::pasted_image_dir(dir));
         return Json();
       }},
      // The chat panel's access token. The keyring answers over D-Bus and
      // may wait for an unlock prompt: off the main thread.
      {"set_chat_token", RunOn::task,
       [keychain](const Args& args) -> CommandResult {
         auto card = args.required<std::string>("cardId");
         if (!card) return std::unexpected(card.error());
         auto token = args.required<std::string>("token");
         if (!token) return std::unexpected(token.error());
         if (auto stored = store_chat_token(*keychain, *card, *token); !stored) return failed(stored.error());
         return Json();
       }},
      {"get_chat_token", RunOn::task,
       [keychain](const Args& args) -> CommandResult {
         auto card = args.required<std::string>("cardId");
         if (!card) return std::unexpected(card.error());
         auto token = read_chat_token(*keychain, *card);
         if (!token) return failed(token.error());
         return text_or_null(std::move(*token));
       }},
  };
  if (auto added = core::shell::add_all(registry, entries); !added) return added;
  if (auto added = core::shell::add_page_storage_commands(registry, dir / core::shell::kPageStorageFile); !added)
    return added;
  if (auto added = pty::register_pane_commands(registry, context.panes); !added) return added;
  if (auto added = blueprint::register_blueprint_commands(registry, context.blueprints); !added) return added;
  if (auto added = hub::register_hub_link_commands(registry, hub_link); !added) return added;
  if (auto added = knowledge::register_knowledge_commands(registry, core::paths::app_support_dir); !added) return added;
  auto clipboard = context.clipboard ? context.clipboard : std::make_shared<DesktopClipboard>();
  return lockmere::register_vault_commands(registry, lockmere::default_vault_socket(),
                                           [clipboard](auto use) { clipboard->with(std::move(use)); });
}

}  // namespace tessaly::commands
