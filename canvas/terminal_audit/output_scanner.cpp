#include "canvas/terminal_audit/output_scanner.hpp"

#include "canvas/terminal_audit/sensitive_output.hpp"
#include "canvas/terminal_audit/text_scan.hpp"

namespace tessaly::terminal_audit {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;
// Enough of an unfinished line to hold any pattern or key armour line.
constexpr std::size_t kTailBytes = 128;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Final letters of sequences that change no position on the line (erase,
// modes, colours, reports, scroll region, cursor save and restore).
bool leaves_no_gap(char c) { return std::string_view("JKhlmnrsu").find(c) != std::string_view::npos; }

std::string strip_controls(std::string_view data) {
  enum class State { normal, escape, control, os_command } state = State::normal;
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    switch (state) {
      case State::normal:
        if (c == '\t' || c == '\n') {
          out += c;
        } else if (c == '\r') {
          if (i + 1 < data.size() && data[i + 1] == '\n') out += data[++i];
        } else if (c == kEsc) {
          state = State::escape;
        } else if (is_printable(static_cast<unsigned char>(c))) {
          out += c;
        }
        break;
      case State::escape:
        state = c == '[' ? State::control : c == ']' ? State::os_command : State::normal;
        break;
      case State::control:
        if (!is_letter(c)) break;
        state = State::normal;
        if (!leaves_no_gap(c) && !out.empty() && out.back() != ' ' && out.back() != '\t' && out.back() != '\n')
          out += ' ';
        break;
      case State::os_command:
        // ESC ends it as the start of ESC \, whose backslash the escape
        // state then takes.
        if (c == kBel) state = State::normal;
        if (c == kEsc) state = State::escape;
        break;
    }
  }
  return out;
}

std::string squeeze_blank_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n' && text.substr(i, 3) == "\n\n\n") {
      out += "\n\n";
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string trim_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (start > 0) out += '\n';
    out += trim_end(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string last_line(std::string_view text) {
  const auto lf = text.rfind('\n');
  if (lf != text.npos) text.remove_prefix(lf + 1);
  if (text.size() > kTailBytes) text.remove_prefix(text.size() - kTailBytes);
  return std::string(text);
}

}  // namespace

std::string clean_output(std::string_view bytes) {
  return trim_line_ends(squeeze_blank_lines(strip_controls(bytes)));
}

void record_output(const Chunk& chunk, AuditBuffers& buffers) {
  std::string text = clean_output(chunk.data);
  PaneOutput& pane = buffers.output_state[chunk.session];
  // Matched with the unfinished line before it, so a pattern or an armour
  // line cut by two reads of the pane is whole.
  std::string probe = to_lower(pane.tail + text);
  std::size_t text_start = pane.tail.size();
  pane.tail = last_line(pane.tail + text);

  if (pane.in_private_key) {
    const auto end = private_key_end(probe);
    if (end == std::string::npos) return;
    pane.in_private_key = false;
    text.erase(0, end > text_start ? end - text_start : 0);
    probe.erase(0, end);
    text_start = 0;
  }
  if (const auto pattern = sensitive_pattern(probe, text_start)) {
    buffers.pending.push_back({chunk.session, events::kSensitiveOutput,
                               {{"pattern_matched", std::string(*pattern)}, {"output_redacted", true}}});
    pane.in_private_key = opens_private_key(probe);
    return;
  }
  buffers.output[chunk.session] += text;
}

}  // namespace tessaly::terminal_audit
