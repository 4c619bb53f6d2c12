#pragma once
// The canvas's commands: the card's five, and redact_text, which takes the
// values an agent may hold out of what a terminal showed before the canvas
// records it. Each one checks its own arguments first and takes the
// manager's lock only for its vault work, so a refusal never waits.

#include <functional>
#include <memory>
#include <optional>

#include "vault/canvas_ipc/request.hpp"
#include "vault/mcp/protocol.hpp"
#include "vault/vault/shared_vault.hpp"

namespace core::net {
class Runtime;
}

namespace lockmere::canvas_ipc {

using CanvasResponse = mcp::Reply;

// The answer that needs no lock: an unknown command or a missing argument.
std::optional<CanvasResponse> refuse(const CanvasRequest& request);
// The command's work, on the locked manager; `refuse` has let it through.
CanvasResponse run_locked(const CanvasRequest& request, VaultManager& vault);

// Answers `request`: at once when refused, else once the lock is had (the
// work then runs on the runtime, and the lock is released before `done`).
void handle(const CanvasRequest& request, std::shared_ptr<SharedVault> vault, core::net::Runtime& runtime,
            std::function<void(CanvasResponse)> done);

}  // namespace lockmere::canvas_ipc
