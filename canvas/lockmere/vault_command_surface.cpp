#include "canvas/lockmere/vault_command_surface.hpp"

#include <string>
#include <utility>
#include <vector>

#include "canvas/lockmere/vault_commands.hpp"

namespace tessaly::lockmere {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::Reply;

using Body = std::function<void(const Args&, Reply)>;

}  // namespace

core::Status register_vault_commands(core::shell::CommandRegistry& registry, VaultSocket socket,
                                     WithClipboard clipboard) {
  const auto text = [](const Args& a, const char* key) { return a.required<std::string>(key); };
  const std::vector<std::pair<const char*, Body>> tasks = {
      {"lockmere_status", [socket](const Args&, Reply r) { r(lockmere_status(socket)); }},
      {"lockmere_list_secrets", [socket](const Args&, Reply r) { r(lockmere_list_secrets(socket)); }},
      {"lockmere_get_field_names",
       [socket, text](const Args& a, Reply r) {
         auto name = text(a, "name");
         if (!name) return r(std::unexpected(name.error()));
         r(lockmere_get_field_names(socket, *name));
       }},
      {"lockmere_copy_field",
       [socket, text, clipboard](const Args& a, Reply r) {
         auto name = text(a, "name");
         if (!name) return r(std::unexpected(name.error()));
         auto field = text(a, "field");
         if (!field) return r(std::unexpected(field.error()));
         auto value = lockmere_field_value(socket, *name, *field);
         if (!value) return r(std::unexpected(value.error()));
         clipboard([value = std::move(*value), r](core::os::Clipboard& board) {
           auto written = board.write_text(value);
           r(written ? core::shell::CommandResult(Json()) : std::unexpected(written.error().message()));
         });
       }},
      {"lockmere_unlock",
       [socket, text](const Args& a, Reply r) {
         auto password = text(a, "password");
         if (!password) return r(std::unexpected(password.error()));
         r(lockmere_unlock(socket, *password));
       }},
      {"lockmere_lock", [socket](const Args&, Reply r) { r(lockmere_lock(socket)); }},
      // Waits on the thread that owns the clipboard, not on a pool thread.
      {"clipboard_read_text",
       [clipboard](const Args&, Reply r) {
         clipboard([r](core::os::Clipboard& board) {
           auto read = board.read_text();
           r(read ? core::shell::CommandResult(Json(std::move(*read))) : std::unexpected(read.error().message()));
         });
       }},
  };
  for (const auto& [name, body] : tasks)
    if (auto added = registry.add_async(name, core::shell::RunOn::task, body); !added) return added;
  return {};
}

}  // namespace tessaly::lockmere
