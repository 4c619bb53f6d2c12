#pragma once
// Printed bytes become plain text: escape sequences, window titles and
// every byte outside printable ASCII, TAB and LF go; a cursor movement
// leaves one blank so that the words it separated stay apart. What holds a
// sensitive pattern is replaced by an event saying so.

#include <string>
#include <string_view>

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace tessaly::terminal_audit {

// The chunk's bytes cleaned: runs of three line feeds become two, every
// line loses its trailing blanks, and a final line feed goes.
std::string clean_output(std::string_view bytes);

// Adds the chunk's cleaned text to its pane's output, or an event in its
// place.
void record_output(const Chunk& chunk, AuditBuffers& buffers);

}  // namespace tessaly::terminal_audit
