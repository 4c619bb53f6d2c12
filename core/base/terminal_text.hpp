#pragma once
// The bytes of a terminal's output that its cleaned text keeps as they are:
// printable ASCII, TAB and line feed. The canvas's terminal audit cleans a
// pane's output down to these, and the vault looks for its values in that
// form too, so both read the rule from here.

namespace core::terminal_text {

constexpr bool kept(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n'; }

}  // namespace core::terminal_text
