#include "hub/app/connections/shell_block_text.hpp"

#include <cstddef>

#include "hub/app/connections/tool_files.hpp"

namespace pellmoor::connections {
namespace {

// What a line is to the rebuilds. A start marker opens a block only when an
// end marker follows before any other start marker; the marker lines that
// pair with nothing are strays.
enum class Role { other, block_start, in_block, block_end, stray };

struct Line {
  std::string_view text;  // without its separator
  std::string_view end;   // "\n", "\r\n", or nothing for a last line without one
  Role role = Role::other;
};

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Lines split at newlines; a carriage return before a newline belongs to
// the separator, and a last line without a newline is a line too.
std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view whole = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({line, whole.substr(line.size())});
    text.remove_prefix(whole.size());
  }
  return lines;
}

std::vector<Line> classified(std::string_view text) {
  std::vector<Line> lines = lines_of(text);
  const auto is = [&](std::size_t i, std::string_view marker) { return trimmed(lines[i].text) == marker; };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is(i, kBlockEnd)) {
      lines[i].role = Role::stray;  // no open block reached it
      continue;
    }
    if (!is(i, kBlockStart)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && !is(j, kBlockStart) && !is(j, kBlockEnd)) ++j;
    if (j == lines.size() || is(j, kBlockStart)) {
      lines[i].role = Role::stray;
      continue;
    }
    lines[i].role = Role::block_start;
    for (std::size_t k = i + 1; k < j; ++k) lines[k].role = Role::in_block;
    lines[j].role = Role::block_end;
    i = j;
  }
  return lines;
}

// A kept line goes out as it came in, line end included, so that taking the
// block out again gives back the user's bytes.
void keep(std::string& out, const Line& line) { out.append(line.text).append(line.end); }

void append_block(std::string& out, std::string_view block) {
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  out += block;
}

bool any_marker(const std::vector<Line>& lines) {
  for (const auto& line : lines)
    if (line.role != Role::other) return true;
  return false;
}

}  // namespace

std::vector<EnvVar> telemetry_env_vars(std::string_view host, std::string_view token, std::string_view cert_path) {
  return {
      {"OTEL_EXPORTER_OTLP_ENDPOINT", "https://" + std::string(host) + ":4318"},
      {"OTEL_EXPORTER_OTLP_PROTOCOL", "http/json"},
      {"OTEL_EXPORTER_OTLP_HEADERS", "Authorization=Bearer " + std::string(token)},
      {"NODE_EXTRA_CA_CERTS", std::string(cert_path)},
      {"OTEL_TRACES_EXPORTER", "otlp"},
      {"OTEL_METRICS_EXPORTER", "otlp"},
      {"OTEL_LOGS_EXPORTER", "otlp"},
  };
}

std::string shell_block(const std::vector<EnvVar>& vars) {
  std::string block = std::string(kBlockStart) + "\n";
  for (const auto& var : vars) block += "export " + var.name + "=" + shell_quote(var.value) + "\n";
  return block + std::string(kBlockEnd) + "\n";
}

std::string with_block(std::string_view text, std::string_view block) {
  const auto lines = classified(text);
  std::string out;
  bool placed = false;
  for (const auto& line : lines) {
    if (line.role == Role::other) {
      keep(out, line);
    } else if (line.role == Role::block_start && !placed) {
      out += block;
      placed = true;
    }
  }
  // No whole block (at most stray markers): whatever followed a stray stays
  // before the new block, so its exports cannot shadow the new values.
  if (!placed) append_block(out, block);
  return out;
}

std::optional<std::string> without_block(std::string_view text) {
  const auto lines = classified(text);
  if (!any_marker(lines)) return std::nullopt;
  std::string out;
  bool just_closed = false;
  for (const auto& line : lines) {
    const bool closed = just_closed;
    just_closed = line.role == Role::block_end;
    if (line.role != Role::other) continue;
    if (closed && trimmed(line.text).empty()) continue;
    keep(out, line);
  }
  return out;
}

bool has_block(std::string_view text) {
  for (const auto& line : classified(text))
    if (line.role == Role::block_start) return true;
  return false;
}

}  // namespace pellmoor::connections
