#pragma once
// Typed bytes become command lines: printable text is kept, Ctrl-C and
// Ctrl-D are named, a carriage return ends the line, escape sequences and
// editing keys leave nothing (an erased character stays: there is no line
// editing). What was typed and not shown is never kept, only a marker; a
// private key typed or pasted is cut out as it is from the output.

#include <string>
#include <string_view>
#include <vector>

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace tessaly::terminal_audit {

inline constexpr const char* kHiddenInputMarker = "[hidden input]";
inline constexpr const char* kPrivateKeyMarker = "[private key]";

// Adds the chunk to its pane's line and an event for every line it ends.
void record_input(const Chunk& chunk, AuditBuffers& buffers);

// The pane showed `shown` (its output's text, blanks kept): the keys still
// waiting that it echoes are seen, and once it shows something else, the
// keys it did not echo are hidden.
void confirm_echo(const std::string& session, std::string_view shown, AuditBuffers& buffers);

// Every key still waiting for its echo is hidden.
void hide_unechoed(const std::string& session, TypedLine& line, std::vector<PendingEvent>& pending);

}  // namespace tessaly::terminal_audit
