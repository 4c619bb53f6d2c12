#include "canvas/terminal_audit/vault_values.hpp"

#include <algorithm>
#include <optional>

#include "canvas/lockmere/vault_commands.hpp"

namespace tessaly::terminal_audit {

lockmere::VaultSocket audit_vault_socket() {
  auto socket = lockmere::default_vault_socket();
  socket.time_limit = kVaultRedactLimit;
  return socket;
}

ShownOutput withhold_vault_values(const lockmere::VaultSocket& vault, std::string_view output, bool more_follows,
                                  const std::atomic<bool>* stopping) {
  ShownOutput shown;
  std::string piece;  // the last piece's held end, then the next part of the output
  std::size_t at = 0;
  for (;;) {
    // A held end over half a piece goes with the next part of the output
    // and is held no further, so every request takes in new output: of a
    // value longer than that, cut where this request ends, the part that
    // follows is missed.
    const bool hold = piece.size() <= kRedactPieceBytes / 2;
    const std::size_t take = std::min(output.size() - at, kRedactPieceBytes - piece.size());
    piece.append(output.substr(at, take));
    at += take;
    const bool last = at == output.size();
    std::optional<lockmere::RedactedText> redacted;
    if (!(stopping && *stopping))
      if (auto answer = lockmere::lockmere_redact_text(vault, piece, hold && (more_follows || !last)))
        redacted = std::move(*answer);
    if (!redacted) {
      shown.text += piece;
      shown.text.append(output.substr(at));
      return shown;
    }
    shown.text += redacted->text;
    piece.erase(0, piece.size() - redacted->held);
    if (last) {
      shown.held = std::move(piece);
      return shown;
    }
  }
}

}  // namespace tessaly::terminal_audit
