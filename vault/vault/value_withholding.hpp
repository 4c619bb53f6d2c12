#pragma once
// Text about to be kept somewhere the vault does not guard (what a terminal
// showed, on its way to the hub's audit store) with the vault's own values
// taken out: every occurrence of any of the values given is replaced by a
// marker. The text is scanned once, whatever the number of values.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lockmere {

inline constexpr std::string_view kValueWithheld = "[vault value withheld]";
// Values shorter than this stay in the text: a PIN "1" or a flag "yes"
// would blank every such digit or word of it, and so much of the text that
// the rest says little more. A value this short gives little away.
inline constexpr std::size_t kShortestWithheld = 4;

struct Withheld {
  std::string text;
  // How many bytes at the end of the text given were left out of `text`
  // because a value may begin there and go on in what comes next; the
  // caller puts them in front of that. Always 0 without `more_follows`.
  std::size_t held = 0;
};

// Occurrences that overlap (a value inside another, two that share bytes)
// give one marker for all of them, so no part of either is left. A value
// that a line break (with blanks around it) cuts after its first four bytes,
// as a narrow terminal wraps it, is found across the break. With
// `more_follows`, the end of the text that is the beginning of a value is
// held back, and so is an occurrence it cuts into, which is whole again
// once the next text follows it.
Withheld withhold_values(std::string_view text, std::span<const std::string_view> values, bool more_follows);

}  // namespace lockmere
