/*
 * Turns the text of postmaster.pid into a PostmasterPid and judges from its state and start time
 * whether that server is ready. Only the pid is required; later lines may be missing, and their
 * fields then keep defaults that fail the readiness test.
 */
#include "memory/postmaster_pid.hpp"

#include <charconv>
#include <vector>

#include "core/base/trim.hpp"

namespace neurovel::postgres {
namespace {

template <typename Number>
std::optional<Number> number(std::string_view text) {
  text = core::trim_ascii_space(text);
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be the number: "12x" stops before the x and gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<PostmasterPid> parse_postmaster_pid(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.empty()) return std::nullopt;
  const auto pid = number<pid_t>(lines[0]);
  if (!pid || *pid <= 0) return std::nullopt;
  PostmasterPid file{.pid = *pid};
  if (lines.size() >= 3) file.started = number<std::time_t>(lines[2]).value_or(0);
  if (lines.size() >= 8) file.state = core::trim_ascii_space(lines[7]);
  return file;
}

bool ready_since(const PostmasterPid& file, std::time_t begun) {
  // With begun at 1000, a start time of 998 passes and 997 does not.
  return (file.state == "ready" || file.state == "standby") && file.started >= begun - 2;
}

}  // namespace neurovel::postgres
