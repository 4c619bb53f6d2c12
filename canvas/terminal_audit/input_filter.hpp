#pragma once
// Typed bytes become command lines: printable text is kept, Ctrl-C and
// Ctrl-D are named, a carriage return ends the line, escape sequences and
// editing keys leave nothing (an erased character stays: there is no line
// editing). What was typed without echo is never kept, only a marker.

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace tessaly::terminal_audit {

inline constexpr const char* kHiddenInputMarker = "[hidden input]";

// Adds the chunk to its pane's line and an event for every line it ends.
void record_input(const Chunk& chunk, AuditBuffers& buffers);

}  // namespace tessaly::terminal_audit
