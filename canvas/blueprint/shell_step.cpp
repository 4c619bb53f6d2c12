/*
 * Runs one shell step as a child process and reduces its outcome to true or false. options_for
 * builds the command, directory and environment; run_shell_node then polls both output streams
 * together with the shell's exit and the run's cancel, logging lines as they come. The loop has
 * two phases: until `ending` is set it waits for exit, time limit or cancel, and afterwards it
 * only drains output until both streams close or `output_deadline` passes.
 */
#include "canvas/blueprint/shell_step.hpp"

#include <poll.h>
#include <signal.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>

#include "canvas/blueprint/output_lines.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"

namespace tessaly::blueprint {
namespace {

using Clock = std::chrono::steady_clock;

// Without pidfds the shell's exit is looked for this often.
constexpr std::chrono::milliseconds kFallbackLook{10};

enum class Ending { none, exited, timed_out, cancelled };

// A variable that is unset or not valid UTF-8 gives nothing, so the caller's fallback applies to
// both.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !core::valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// None when the deadline lies beyond what the clock can hold: no limit then.
std::optional<Clock::time_point> deadline_after(std::uint64_t secs, std::chrono::milliseconds second,
                                                Clock::time_point now) {
  // Floating point keeps a huge `timeout_secs` from overflowing: 2^64 - 1 seconds in clock ticks
  // fits no 64-bit integer. The comparison below must come before the cast back to ticks, which is
  // only defined for values in range.
  const long double unit = std::chrono::duration<long double, Clock::period>(second).count();
  const long double limit = static_cast<long double>(secs) * unit;
  if (limit >= static_cast<long double>((Clock::time_point::max() - now).count())) return std::nullopt;
  return now + Clock::duration(static_cast<Clock::rep>(limit));
}

int poll_ms(std::optional<Clock::time_point> until, bool look_often) {
  long long ms = -1;
  // Rounded up, so 2.3 ms left waits 3 ms instead of waking early and spinning; a deadline already
  // past gives 0. Without a deadline the -1 stays, which makes poll wait indefinitely.
  if (until) ms = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count());
  if (look_often && (ms < 0 || ms > kFallbackLook.count())) ms = kFallbackLook.count();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

core::proc::Options options_for(const RecipeNode& node) {
  core::proc::Options options;
  // `run` is dereferenced unchecked, so the caller must have ruled out a step without one.
  options.argv = {env_text("SHELL").value_or("/bin/sh"), "-c", *node.run};
  // A "~" without a home stays as written, and the step fails to start there.
  if (node.cwd) options.working_dir = core::paths::expand_home(*node.cwd).value_or(*node.cwd).string();
  else options.working_dir = core::paths::home_dir().value_or(".").string();
  if (node.env)
    for (const auto& [name, value] : *node.env) options.env_add.emplace_back(name, value);
  options.input = core::proc::Input::inherit;
  return options;
}

}  // namespace

bool run_shell_node(const RunEvents& events, const RecipeNode& node, const CancelSignal& cancel,
                    const RunTiming& timing) {
  if (!node.run) {
    events.log(node.id, "(no run command)");
    return false;
  }
  auto started = core::proc::Process::start(options_for(node));
  if (!started) {
    events.log(node.id, "[error] spawn failed: " + started.error().message());
    return false;
  }
  core::proc::Process& child = *started;
  auto to_log = [&](std::string_view line) { events.log(node.id, line); };
  std::array<OutputLines, 2> streams{OutputLines(child.take_out(), to_log), OutputLines(child.take_err(), to_log)};
  auto any_open = [&] { return streams[0].open() || streams[1].open(); };

  const std::uint64_t secs = node.timeout_secs.value_or(timing.default_timeout_secs);
  // `timing.second` scales the wait but not the message: with 10 ms per second, a limit of 3 lasts
  // 30 ms and is still logged as 3s.
  const auto limit = deadline_after(secs, timing.second, Clock::now());
  Ending ending = Ending::none;
  Clock::time_point output_deadline{};
  while (ending == Ending::none || any_open()) {
    std::vector<pollfd> fds;
    std::vector<OutputLines*> readers;
    // Open streams go in first, so that fds[i] belongs to readers[i]; the exit and cancel
    // descriptors must be added after them.
    for (auto& s : streams)
      if (s.open()) {
        fds.push_back({s.fd(), POLLIN, 0});
        readers.push_back(&s);
      }
    const bool waiting = ending == Ending::none;
    if (waiting) {
      if (child.exit_fd() >= 0) fds.push_back({child.exit_fd(), POLLIN, 0});
      fds.push_back({cancel.fd(), POLLIN, 0});
    }
    const bool look_often = waiting && child.exit_fd() < 0;
    ::poll(fds.data(), fds.size(), poll_ms(waiting ? limit : std::optional(output_deadline), look_often));
    // Any event counts, not just readable data, because poll also reports a hang-up or an error
    // here.
    for (std::size_t i = 0; i < readers.size(); ++i)
      if (fds[i].revents != 0) readers[i]->read_ready();

    const auto now = Clock::now();
    if (!waiting) {
      if (now >= output_deadline) break;
      continue;
    }
    // Exit is looked at before cancel and limit, so a shell that ended in the same round keeps its
    // own result.
    if (child.exited()) {
      ending = Ending::exited;
    } else if (cancel.given() || (limit && now >= *limit)) {
      ending = cancel.given() ? Ending::cancelled : Ending::timed_out;
      (void)child.signal(SIGKILL);
      child.wait();
    }
    if (ending != Ending::none) output_deadline = now + timing.output_wait;
  }
  // The shell is gone but something it started still holds the output: that
  // goes with the group, whose id the unreaped shell still keeps ours.
  if (any_open() && ending == Ending::exited) (void)child.signal(SIGKILL);
  for (auto& s : streams) s.finish();

  switch (ending) {
    case Ending::timed_out:
      events.log(node.id, "[timeout after " + std::to_string(secs) + "s]");
      return false;
    case Ending::cancelled:
      events.log(node.id, "[cancelled]");
      return false;
    default:
      // Reached only after a plain exit; the shell's status decides the step, even if its
      // leftovers were killed.
      return child.wait().success();
  }
}

}  // namespace tessaly::blueprint
