/*
 * Binds the vault card's command names to handlers that decode their arguments, ask the vault and
 * reply. Each vault handler is wrapped so that its blocking exchange runs on a client thread,
 * while the clipboard work is passed as a callback to `clipboard`, and the reply travels with it.
 * A bad argument is answered before the vault is asked.
 */
#include "canvas/lockmere/vault_command_surface.hpp"

#include <string>
#include <utility>
#include <vector>

#include "canvas/lockmere/vault_commands.hpp"
#include "core/net/local_client.hpp"

namespace tessaly::lockmere {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::Reply;

using Body = std::function<void(const Args&, Reply)>;

// The exchange with the vault waits on a client thread, so a vault that
// never answers holds none of the pool's: the other commands go on.
Body off_the_pool(Body body) {
  return [body = std::move(body)](const Args& args, Reply reply) {
    // Captured by copy, since the job may run after this call has returned; the `reply` kept here
    // still answers with the error when the exchange could not be started.
    auto started = core::net::run_exchange([body, args, reply] { body(args, reply); });
    if (!started) reply(std::unexpected(started.error().message()));
  };
}

}  // namespace

core::Status register_vault_commands(core::shell::CommandRegistry& registry, VaultSocket socket,
                                     WithClipboard clipboard) {
  const auto text = [](const Args& a, const char* key) { return a.required<std::string>(key); };
  const std::vector<std::pair<const char*, Body>> vault = {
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
         // The value moves into the callback, which may run after this handler has returned. The
         // page hears back after the write, and gets null or an error, not the value.
         clipboard([value = std::move(*value), r](core::os::Clipboard& board) {
           auto written = board.write_text(value);
           // Naming CommandResult lets the other arm, a std::unexpected, convert to it, so both
           // arms share one type.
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
  };
  // The first name that cannot be added ends the registration with its error; names added before
  // it are not taken back here.
  for (const auto& [name, body] : vault)
    if (auto added = registry.add_async(name, core::shell::RunOn::task, off_the_pool(body)); !added) return added;
  // Waits on the thread that owns the clipboard, not on a pool thread.
  return registry.add_async("clipboard_read_text", core::shell::RunOn::task, [clipboard](const Args&, Reply r) {
    clipboard([r](core::os::Clipboard& board) {
      auto read = board.read_text();
      r(read ? core::shell::CommandResult(Json(std::move(*read))) : std::unexpected(read.error().message()));
    });
  });
}

}  // namespace tessaly::lockmere
