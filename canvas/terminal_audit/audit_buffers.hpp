#pragma once
// What the flusher keeps between chunks, per pane: the typed line in
// progress and the keys not yet known to be shown, the cleaned output not
// yet posted, and where input and output stand (inside a private key or
// not). Only the flusher touches it, so it takes no lock.

#include <map>
#include <string>
#include <vector>

#include "canvas/terminal_audit/audit_sender.hpp"
#include "canvas/terminal_audit/sensitive_output.hpp"
#include "core/base/json.hpp"

namespace tessaly::terminal_audit {

namespace events {
inline constexpr const char* kCommandExecuted = "tui.command_executed";
inline constexpr const char* kPrivilegeEscalated = "tui.privilege_escalated";
inline constexpr const char* kSensitiveOutput = "tui.sensitive_output";
inline constexpr const char* kTerminalOutput = "tui.terminal_output";
inline constexpr const char* kSessionStarted = "tui.session_started";
inline constexpr const char* kSessionEnded = "tui.session_ended";
}  // namespace events

// An event found in a chunk, waiting for the flusher to post it.
struct PendingEvent {
  std::string session_id;
  std::string event_type;
  core::json::Json payload;

  bool operator==(const PendingEvent&) const = default;
};

struct TypedLine {
  std::string text;
  // Within a run of input typed without echo, whose marker is already in
  // the line.
  bool hidden_run = false;
  // Keys read without the terminal's echo, key by key, oldest first, until
  // the pane's output shows whether the program echoed them: printable
  // ASCII, LF for a line end, Ctrl-C and Ctrl-D as themselves.
  std::string unechoed;
  KeyBlock key;
};

struct PaneOutput {
  // The last unfinished line of the output before, so that a marker cut in
  // two by the pane's reads is still seen.
  std::string tail;
  // The blanks cleaning took from the end of that line, which the next
  // chunk may go on ("BEGIN " then "RSA"); not looked at yet.
  std::string blanks;
  // Between the BEGIN and the END line of a private key: nothing is kept.
  KeyBlock key;
};

struct AuditBuffers {
  std::map<std::string, TypedLine> input;
  std::map<std::string, std::string> output;  // removed when posted
  std::map<std::string, PaneOutput> output_state;
  std::vector<PendingEvent> pending;  // in the order found
};

// A typed chunk (any direction but kOutput) or a printed one.
void process_chunk_sync(const Chunk& chunk, AuditBuffers& buffers);

// The quiet time passed: typed keys that no output has shown by now are
// taken as hidden, and the lines they end are recorded.
void settle_input(AuditBuffers& buffers);

}  // namespace tessaly::terminal_audit
