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

}  // namespace tessaly::terminal_audit
