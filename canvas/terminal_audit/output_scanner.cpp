#include "canvas/terminal_audit/output_scanner.hpp"

#include <array>
#include <cstring>

#include "canvas/terminal_audit/sensitive_output.hpp"
#include "canvas/terminal_audit/text_scan.hpp"
#include "core/base/terminal_text.hpp"

namespace tessaly::terminal_audit {
namespace {

constexpr char kBel = 0x07;
// Enough of an unfinished line to hold any pattern or key armour line.
constexpr std::size_t kTailBytes = 128;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Final letters of sequences that change no position on the line (erase,
// modes, colours, reports, scroll region, cursor save and restore).
bool leaves_no_gap(char c) { return std::string_view("JKhlmnrsu").find(c) != std::string_view::npos; }

// What the normal state keeps as it is. Most output is long runs of these,
// copied whole.
constexpr auto kKept = [] {
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c) kept[c] = core::terminal_text::kept(static_cast<unsigned char>(c));
  return kept;
}();

std::size_t kept_run_end(std::string_view data, std::size_t i) {
  while (i < data.size() && kKept[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

std::string strip_controls(std::string_view data) {
  enum class State { normal, escape, control, os_command } state = State::normal;
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    switch (state) {
      case State::normal:
        if (kKept[static_cast<unsigned char>(c)]) {
          const std::size_t end = kept_run_end(data, i + 1);
          out.append(data.data() + i, end - i);
          i = end - 1;
        } else if (c == '\r') {
          if (i + 1 < data.size() && data[i + 1] == '\n') out += data[++i];
        } else if (c == kEscape) {
          state = State::escape;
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
        if (c == kEscape) state = State::escape;
        break;
    }
  }
  return out;
}

// Both rewrite the text where it lies: what they keep never lies after
// where it came from.
void squeeze_blank_lines(std::string& text) {
  std::size_t kept = 0, from = 0;
  for (auto run = text.find("\n\n\n"); run != text.npos; run = text.find("\n\n\n", from)) {
    std::memmove(text.data() + kept, text.data() + from, run - from);
    kept += run - from;
    text[kept++] = '\n';
    text[kept++] = '\n';
    from = run + 3;
  }
  if (from == 0) return;
  std::memmove(text.data() + kept, text.data() + from, text.size() - from);
  text.resize(kept + text.size() - from);
}

void trim_line_ends(std::string& text) {
  std::size_t kept = 0;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (start > 0) text[kept++] = '\n';
    const auto line = trim_end(std::string_view(text).substr(start, end - start));
    if (kept != start) std::memmove(text.data() + kept, line.data(), line.size());
    kept += line.size();
    start = end + 1;
  }
  text.resize(kept);
}

std::string last_line(std::string_view text) {
  const auto lf = text.rfind('\n');
  if (lf != text.npos) text.remove_prefix(lf + 1);
  if (text.size() > kTailBytes) text.remove_prefix(text.size() - kTailBytes);
  return std::string(text);
}

// The blanks at the end of a line that the next chunk may go on with.
std::string open_blanks(std::string_view text) {
  if (text.ends_with('\n')) return {};
  const auto last = text.find_last_not_of(" \t");
  text.remove_prefix(last == text.npos ? 0 : last + 1);
  return std::string(text.substr(0, kTailBytes));
}

}  // namespace

std::string shown_text(std::string_view bytes) {
  std::string text = strip_controls(bytes);
  squeeze_blank_lines(text);
  return text;
}

std::string clean_output(std::string_view bytes) {
  std::string text = shown_text(bytes);
  trim_line_ends(text);
  return text;
}

void record_output(const std::string& session, std::string text, AuditBuffers& buffers) {
  std::string blanks = open_blanks(text);
  const bool ends_line = text.ends_with('\n');
  trim_line_ends(text);
  PaneOutput& pane = buffers.output_state[session];
  // Matched with the unfinished line before it, so a pattern or an armour
  // line cut by two reads of the pane is whole.
  std::string probe;
  probe.reserve(pane.tail.size() + pane.blanks.size() + text.size());
  probe.append(pane.tail).append(pane.blanks).append(text);
  std::string_view rest = probe;
  std::size_t fresh = pane.tail.size();
  const std::size_t text_start = fresh + pane.blanks.size();
  pane.tail = last_line(probe);
  pane.blanks = std::move(blanks);

  if (pane.key.open) {
    auto end = private_key_end(to_lower(probe));
    if (end == std::string::npos) {
      auto over = pane.key.take(text);
      // Cleaning took the line feed that ends the chunk; it still counts.
      if (over == std::string::npos && ends_line && pane.key.take("\n") != std::string::npos) over = text.size();
      if (over == std::string::npos) return;
      end = text_start + over;
    }
    pane.key.open = false;
    text.erase(0, end > text_start ? end - text_start : 0);
    rest.remove_prefix(end);
    fresh = 0;
  }
  if (const auto pattern = sensitive_pattern(rest, fresh)) {
    buffers.pending.push_back({session, events::kSensitiveOutput,
                               {{"pattern_matched", std::string(*pattern)}, {"output_redacted", true}}});
    const std::string lowered = to_lower(rest);
    if (opens_private_key(lowered)) {
      pane.key.start();
      return;
    }
    // A private key shown whole in one read (fed to a program that then
    // printed more): what follows its END line is that program's own output,
    // kept unless it shows a secret of its own.
    const std::size_t begin = private_key_begin(lowered);
    if (begin == std::string::npos) return;
    const std::size_t end = private_key_end(std::string_view(lowered).substr(begin));
    if (end == std::string::npos) return;
    const std::size_t after = static_cast<std::size_t>(rest.data() - probe.data()) + begin + end;
    if (after <= text_start) return;
    text.erase(0, after - text_start);
    if (text.empty()) return;
    if (const auto more = sensitive_pattern(text, 0)) {
      buffers.pending.push_back({session, events::kSensitiveOutput,
                                 {{"pattern_matched", std::string(*more)}, {"output_redacted", true}}});
      if (opens_private_key(to_lower(text))) pane.key.start();
      return;
    }
  }
  auto& output = buffers.output[session];
  if (output.empty())
    output = std::move(text);
  else
    output += text;
}

}  // namespace tessaly::terminal_audit
