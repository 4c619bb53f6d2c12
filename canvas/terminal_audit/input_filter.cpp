#include "canvas/terminal_audit/input_filter.hpp"

#include "canvas/terminal_audit/sensitive_output.hpp"
#include "canvas/terminal_audit/text_scan.hpp"

// Whether typed bytes are a secret is decided by whether they are shown.
// The terminal's settings are read as the bytes are written (before the
// write, so that the echo of the bytes can never reach the queue ahead of
// them), and they tell three cases apart:
// - echo on: the terminal shows every byte as it arrives; seen.
// - echo off, whole lines: only a password read works so; hidden.
// - echo off, key by key: a line editor (readline, zle) and a raw-mode
//   prompt (how Node.js tools read passwords) look alike here; the editor
//   echoes each key itself, the prompt shows nothing or a '*'. These keys
//   wait until the pane's output settles it: keys that the next output
//   shows from its start on, blanks and line ends aside, are seen; the
//   first that it does not show, and all after it, are hidden, as are keys
//   that no output has shown when the quiet time ends. The bytes of one
//   write are read by whichever program reads next, so a line that starts
//   a password read (`read -s`) and the secret behind it in one write are
//   both taken this way: the line editor echoes its line, the secret is
//   read without echo and stays hidden. Settings read before the program
//   reads can only err towards hiding here: the terminal echoes a byte as
//   it arrives or never, so keys that arrived without echo are not echoed
//   by the terminal later, whatever the program turns on.
// Keys that arrive while the terminal echoes are on the screen, and so in
// the output audit, even when the program that reads them has turned echo
// off since (typed ahead of a password prompt). Likewise what a program
// shows is in the output audit anyway, so a key taken as seen because the
// output holds it gives nothing more away.

namespace tessaly::terminal_audit {
namespace {

constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
// Keys that a program that never prints may have waiting; past it, they
// are hidden without waiting for the quiet time.
constexpr std::size_t kMaxUnechoed = 64 * 1024;

// A control sequence ends at its final byte. Ending it at any final byte,
// not only at a letter, keeps the bracketed-paste markers (ESC [200~ and
// ESC [201~) from swallowing the pasted text up to its first letter.
bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Line ends and signal keys give nothing away, shown or not.
bool is_control_key(char c) { return c == '\n' || c == kCtrlC || c == kCtrlD; }

// The keys of typed bytes: printable ASCII, LF for a carriage return,
// Ctrl-C and Ctrl-D; the other bytes leave nothing.
std::string typed_keys(std::string_view data) {
  std::string keys;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == kCtrlC || c == kCtrlD) {
      keys += static_cast<char>(c);
    } else if (c == '\r') {
      keys += '\n';
    } else if (c == kEscape) {
      // A lone ESC (Alt with a key) goes and the key is typed text.
      if (i + 1 < data.size() && data[i + 1] == '[')
        for (i += 2; i < data.size() && !is_final_byte(static_cast<unsigned char>(data[i]));) ++i;
    } else if (is_printable(c)) {
      keys += static_cast<char>(c);
    }
  }
  return keys;
}

void add_seen(std::string_view keys, TypedLine& line) {
  line.hidden_run = false;
  for (const char c : keys) {
    if (c == kCtrlC)
      line.text += "[^C]";
    else if (c == kCtrlD)
      line.text += "[^D]";
    else
      line.text += c;
  }
}

// Only the line ends survive; each run of other keys leaves one marker.
void add_hidden(std::string_view keys, TypedLine& line) {
  for (const char c : keys) {
    if (c == '\n') {
      line.text += '\n';
      line.hidden_run = false;
    } else if (!line.hidden_run) {
      line.text += kHiddenInputMarker;
      line.hidden_run = true;
    }
  }
}

bool escalates(std::string_view line) { return line.starts_with("sudo ") || line.find(" sudo ") != line.npos; }

// The line as it may be posted, empty when nothing of it may: from a
// private key's BEGIN line to its END line (or to the bound) nothing is,
// and the key leaves one marker where it began.
std::string without_key(std::string_view typed, std::string command, KeyBlock& key) {
  const std::string lower = to_lower(command);
  if (key.open) {
    if (private_key_end(lower) != std::string::npos) {
      key.open = false;
      return {};
    }
    // The bound passed at this line's end: the next line is audited again.
    if (const auto over = key.take(typed); over == std::string::npos || over == typed.size()) return {};
  }
  const auto begin = private_key_begin(lower);
  if (begin == std::string::npos) return command;
  key.start();
  if (private_key_end(std::string_view(lower).substr(begin)) != std::string::npos) key.open = false;
  return command.substr(0, begin) + kPrivateKeyMarker;
}

void end_lines(const std::string& session, TypedLine& line, std::vector<PendingEvent>& pending) {
  for (auto end = line.text.find('\n'); end != std::string::npos; end = line.text.find('\n')) {
    const std::string_view typed = std::string_view(line.text).substr(0, end + 1);
    const std::string command = without_key(typed, std::string(trim(typed)), line.key);
    line.text.erase(0, end + 1);
    if (command.empty()) continue;
    pending.push_back(
        {session, escalates(command) ? events::kPrivilegeEscalated : events::kCommandExecuted, {{"command", command}}});
  }
}

}  // namespace

void hide_unechoed(const std::string& session, TypedLine& line, std::vector<PendingEvent>& pending) {
  if (line.unechoed.empty()) return;
  add_hidden(line.unechoed, line);
  line.unechoed.clear();
  end_lines(session, line, pending);
}

void record_input(const Chunk& chunk, AuditBuffers& buffers) {
  TypedLine& line = buffers.input[chunk.session];
  const std::string keys = typed_keys(chunk.data);
  if (chunk.echo == core::proc::InputEcho::by_program) {
    line.unechoed += keys;
    if (line.unechoed.size() > kMaxUnechoed) hide_unechoed(chunk.session, line, buffers.pending);
    return;
  }
  // The terminal changed hands before the keys waiting were echoed.
  hide_unechoed(chunk.session, line, buffers.pending);
  if (chunk.echo == core::proc::InputEcho::terminal)
    add_seen(keys, line);
  else
    add_hidden(keys, line);
  end_lines(chunk.session, line, buffers.pending);
}

void confirm_echo(const std::string& session, std::string_view shown, AuditBuffers& buffers) {
  const auto found = buffers.input.find(session);
  if (found == buffers.input.end() || found->second.unechoed.empty()) return;
  TypedLine& line = found->second;
  const std::string_view keys = line.unechoed;
  std::size_t echoed = 0;
  bool other = false;
  for (std::size_t at = 0; echoed < keys.size();) {
    if (is_control_key(keys[echoed])) {
      ++echoed;
    } else if (at == shown.size()) {
      break;
    } else if (shown[at] == keys[echoed]) {
      ++at;
      ++echoed;
    } else if (shown[at] == ' ' || shown[at] == '\t' || shown[at] == '\n') {
      // A cursor movement, a wrapped line or the echo of a line end.
      ++at;
    } else {
      other = true;
      break;
    }
  }
  if (echoed > 0) add_seen(keys.substr(0, echoed), line);
  line.unechoed.erase(0, echoed);
  if (other)
    hide_unechoed(session, line, buffers.pending);
  else
    end_lines(session, line, buffers.pending);
}

}  // namespace tessaly::terminal_audit
