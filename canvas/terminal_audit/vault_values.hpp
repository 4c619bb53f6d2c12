#pragma once
// What a pane showed leaves for the hub only with the vault's values taken
// out. An agent in a pane that reads a secret through the vault has its
// screen show the value, and only the vault knows which texts are values:
// the flusher asks it over canvas.sock, on its own thread, just before it
// posts a pane's output.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "canvas/lockmere/vault_socket.hpp"

namespace tessaly::terminal_audit {

// The flusher waits this long for the vault at most; the panes' chunks
// wait in the queue meanwhile.
inline constexpr std::chrono::milliseconds kVaultRedactLimit{1000};

// canvas.sock where the vault card finds it, with the limit above.
lockmere::VaultSocket audit_vault_socket();

// Each request carries at most this much of a pane's output: JSON escapes
// a byte into six at most, so a request stays under the megabyte the
// vault's socket takes.
inline constexpr std::size_t kRedactPieceBytes = 128 * 1024;

struct ShownOutput {
  std::string text;  // what may be posted
  // The end of the output that may begin a value; it goes in front of the
  // pane's next output. Empty unless more was said to follow.
  std::string held;
};

// The output with every value an agent may hold replaced by the vault's
// marker, asked piece by piece, each piece's held end put in front of the
// next so that no value is missed where the output is cut. With
// `more_follows` (more of the pane's output is coming), the last held end
// is given back. When the vault cannot be asked (it is not running, it is
// locked, it does not answer within the limit), what it has not seen is
// given back as it is: nothing can be withheld then, and a vault that is
// not running or is locked hands an agent no value. Once `stopping` is set
// no more is asked, and the rest is given back as it is: a caller that
// stops posts nothing of it.
ShownOutput withhold_vault_values(const lockmere::VaultSocket& vault, std::string_view output, bool more_follows,
                                  const std::atomic<bool>* stopping = nullptr);

}  // namespace tessaly::terminal_audit
