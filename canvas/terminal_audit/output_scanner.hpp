#pragma once
// Printed bytes become plain text: escape sequences, window titles and
// every byte outside printable ASCII, TAB and LF go; a cursor movement
// leaves one blank so that the words it separated stay apart. What holds a
// sensitive pattern is replaced by an event saying so.

#include <string>
#include <string_view>

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace tessaly::terminal_audit {

// The chunk's bytes as the terminal shows their text: runs of three line
// feeds become two, blanks stay where they are.
std::string shown_text(std::string_view bytes);

// The same, and every line loses its trailing blanks and a final line feed
// goes.
std::string clean_output(std::string_view bytes);

// Adds a chunk's shown text to its pane's output, cleaned, or an event in
// its place.
void record_output(const std::string& session, std::string text, AuditBuffers& buffers);

}  // namespace tessaly::terminal_audit
