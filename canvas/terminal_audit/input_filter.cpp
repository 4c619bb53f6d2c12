#include "canvas/terminal_audit/input_filter.hpp"

#include "canvas/terminal_audit/text_scan.hpp"

namespace tessaly::terminal_audit {
namespace {

// A control sequence ends at its final byte. Ending it at any final byte,
// not only at a letter, keeps the bracketed-paste markers (ESC [200~ and
// ESC [201~) from swallowing the pasted text up to its first letter.
bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

void filter_visible(std::string_view data, std::string& out) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == 0x03) {
      out += "[^C]";
    } else if (c == 0x04) {
      out += "[^D]";
    } else if (c == '\r') {
      out += '\n';
    } else if (c == kEscape) {
      // A lone ESC (Alt with a key) goes and the key is typed text.
      if (i + 1 < data.size() && data[i + 1] == '[')
        for (i += 2; i < data.size() && !is_final_byte(static_cast<unsigned char>(data[i]));) ++i;
    } else if (is_printable(c)) {
      out += static_cast<char>(c);
    }
  }
}

// Only the line ends survive; each run of other bytes leaves one marker.
void filter_hidden(std::string_view data, TypedLine& line) {
  for (const char c : data) {
    if (c == '\r') {
      line.text += '\n';
      line.hidden_run = false;
    } else if (!line.hidden_run) {
      line.text += kHiddenInputMarker;
      line.hidden_run = true;
    }
  }
}

bool escalates(std::string_view line) { return line.starts_with("sudo ") || line.find(" sudo ") != line.npos; }

}  // namespace

void record_input(const Chunk& chunk, AuditBuffers& buffers) {
  TypedLine& line = buffers.input[chunk.session];
  if (chunk.hidden) {
    filter_hidden(chunk.data, line);
  } else {
    line.hidden_run = false;
    filter_visible(chunk.data, line.text);
  }
  for (auto end = line.text.find('\n'); end != std::string::npos; end = line.text.find('\n')) {
    const std::string command(trim(std::string_view(line.text).substr(0, end)));
    line.text.erase(0, end + 1);
    if (command.empty()) continue;
    buffers.pending.push_back({chunk.session,
                               escalates(command) ? events::kPrivilegeEscalated : events::kCommandExecuted,
                               {{"command", command}}});
  }
}

}  // namespace tessaly::terminal_audit
