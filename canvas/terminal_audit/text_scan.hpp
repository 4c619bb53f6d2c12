#pragma once
// Byte-wise helpers for the audit's plain-ASCII texts.

#include <string>
#include <string_view>

namespace tessaly::terminal_audit {

// The byte that opens a terminal control sequence.
inline constexpr char kEscape = 0x1B;

inline bool is_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Without blanks, TABs and line breaks at either end.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace tessaly::terminal_audit
