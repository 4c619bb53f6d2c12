#pragma once
// The vault card's commands on the canvas's command surface, with the
// clipboard commands that go with them. The vault commands wait for the
// vault on the clients' threads: a vault that takes the connection and never
// answers holds one of those for the socket's time limit, never the
// interface thread or the task pool.

#include <functional>

#include "canvas/lockmere/vault_socket.hpp"
#include "core/base/error.hpp"
#include "core/os/clipboard/clipboard.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::lockmere {

// Runs `use` with the desktop's clipboard on the thread that owns it, now or later.
using WithClipboard = std::function<void(std::function<void(core::os::Clipboard&)> use)>;

// lockmere_status, lockmere_list_secrets, lockmere_get_field_names (name),
// lockmere_copy_field (name, field), lockmere_unlock (password),
// lockmere_lock and clipboard_read_text.
core::Status register_vault_commands(core::shell::CommandRegistry& registry, VaultSocket socket,
                                     WithClipboard clipboard);

}  // namespace tessaly::lockmere
