#pragma once
// What printed output must never be posted: the texts that give a secret
// away, and private keys, whose body carries no such text and so is cut
// from the BEGIN line to the END line, however many chunks lie between.
// Every function takes the output already cleaned; the key's lines are
// looked for in it lower-cased.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessaly::terminal_audit {

// The first pattern of the table that the text holds in any case, as the
// table writes it. Only an occurrence that ends past `fresh` counts: what
// lies wholly before it was looked at with the chunk before.
std::optional<std::string_view> sensitive_pattern(std::string_view text, std::size_t fresh = 0);

// Whether the text leaves a private key open: a BEGIN line with no END
// line after it.
bool opens_private_key(std::string_view lower);

// Where the text goes on past the first END line of a private key; npos
// when it holds none.
std::size_t private_key_end(std::string_view lower);

// Where the armour of the first BEGIN line of a private key starts; npos
// when the text holds none.
std::size_t private_key_begin(std::string_view lower);

// A private key's block from its BEGIN line on. It ends at its END line,
// or, when no END line comes, once it has run past the largest key a
// terminal shows (a PGP key with subkeys has some 150 lines): a stray BEGIN
// line cannot hide what a pane shows or is typed after it for good.
struct KeyBlock {
  static constexpr std::size_t kMaxBytes = 64 * 1024;
  static constexpr std::size_t kMaxLines = 200;

  bool open = false;
  std::size_t bytes = 0, lines = 0;

  void start() { *this = {true, 0, 0}; }
  // Counts `text` as more of the open block. Once the bound is passed the
  // block is over, and the answer is where in `text` that happened; npos
  // while the block goes on.
  std::size_t take(std::string_view text);
};

}  // namespace tessaly::terminal_audit
