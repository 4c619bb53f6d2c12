// Terminal throughput: `cat` of a file in a pane's login shell, measured
// from the command typed to the pane's end, with every chunk through the
// ring, the audit queue and a Base64 output event; next to the same `cat`
// into /dev/null and in a detached tmux session in this run. The pane runs
// with the audit queue merely drained, and with the audit's chunk
// processing on its other end (audit off: the gathered output is dropped at
// each 8192 bytes). The cost that counts is the CPU time (user and system)
// of the process that does the terminal's work: this one for the pane, the
// tmux server for tmux; `cat` itself is left out of both. The three run in
// turns, round after round, and each figure is the median of the rounds;
// the audited pane's ratio to tmux is worked out per round, its median and
// its worst round printed. Prints "name value" lines.
//
//   pty_throughput <file>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.hpp"
#include "canvas/pty/panes.hpp"
#include "canvas/terminal_audit/audit_buffers.hpp"
#include "core/proc/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Counts what a page would receive, and wakes the bench at the pane's end.
class CountingEmitter final : public core::shell::EventEmitter {
 public:
  void emit(std::string_view event, const core::json::OrderedJson& payload) override {
    if (event == tessaly::pty::kExitedEvent) {
      std::lock_guard lock(mutex_);
      exited_ = true;
      done_.notify_all();
      return;
    }
    base64_chars_ += payload.get_ref<const std::string&>().size();
    ++events_;
  }
  void emit_to(std::string_view, std::string_view, const core::json::OrderedJson&) override {}

  void wait_exit() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return exited_; });
  }
  std::uint64_t base64_chars() const { return base64_chars_; }
  std::uint64_t events() const { return events_; }

 private:
  std::atomic<std::uint64_t> base64_chars_{0}, events_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  bool exited_ = false;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User and system time of every thread of this process.
double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User and system time of another process so far, without its children's.
std::optional<double> cpu_seconds_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // After the name: state, then ten fields before utime and stime.
  std::istringstream fields(text.substr(close + 1));
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Run {
  double seconds = 0, cpu_seconds = 0;
  std::uint64_t events = 0, base64_chars = 0, queued = 0;
};

// `cat` of `file` in a fresh pane, the audit queue's other end keeping up
// as the flusher would, so nothing is dropped for a full queue.
std::optional<Run> cat_in_a_pane(const std::string& file, bool process) {
  using namespace tessaly::terminal_audit;
  const double cpu_before = own_cpu_seconds();
  auto audit = AuditState::make();
  std::atomic<bool> draining{true};
  Run run;
  std::thread drain([&] {
    AuditBuffers buffers;
    while (draining || audit.receiver->size() > 0) {
      auto popped = audit.receiver->pop_for(std::chrono::milliseconds(50)).item;
      if (!popped) continue;
      run.queued += popped->data.size();
      if (!process) continue;
      process_chunk_sync(*popped, buffers);
      if (buffers.output[popped->session].size() >= 8192) buffers.output.clear();
    }
  });
  auto events = std::make_shared<CountingEmitter>();
  const tessaly::pty::AppState state{std::make_shared<tessaly::pty::PaneTable>(), audit.state.sender, "/bin/bash",
                                     events, {}};
  auto fail = [&](const char* what, const core::Error& error) -> std::optional<Run> {
    std::fprintf(stderr, "%s: %s\n", what, error.message().c_str());
    draining = false;
    drain.join();
    return std::nullopt;
  };
  if (auto made = tessaly::pty::spawn_pty("bench", {50, 200}, state); !made) return fail("create_pane", made.error());
  const auto start = Clock::now();
  if (auto typed = tessaly::pty::write_to_pty("bench", "exec cat " + file + "\r", state); !typed)
    return fail("write_pane", typed.error());
  events->wait_exit();
  run.seconds = seconds_since(start);
  tessaly::pty::close_pty("bench", state);
  draining = false;
  drain.join();
  run.cpu_seconds = own_cpu_seconds() - cpu_before;
  run.events = events->events();
  run.base64_chars = events->base64_chars();
  return run;
}

// The same `cat` in a detached tmux session of a server of its own, with
// the pane's window size; the server's time is read just before it is
// stopped.
std::optional<Run> cat_in_tmux(const std::string& file) {
  const std::string socket = (std::filesystem::path(file).parent_path() / "tmux.sock").string();
  auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-f", "/dev/null", "-S", socket});
    return core::proc::run({.argv = std::move(args), .env_add = {{"TERM", "xterm-256color"}}, .err = core::proc::Output::discard});
  };
  const auto start = Clock::now();
  auto made = tmux({"new-session", "-d", "-x", "200", "-y", "50", "--", "sh", "-c",
                    "cat \"$0\"; tmux -S \"$1\" wait-for -S done", file, socket});
  if (!made || !made->status.success()) {
    std::fprintf(stderr, "tmux new-session failed\n");
    return std::nullopt;
  }
  auto pid = tmux({"display-message", "-p", "#{pid}"});
  auto waited = tmux({"wait-for", "done"});
  Run run;
  run.seconds = seconds_since(start);
  std::optional<double> cpu;
  if (pid && pid->status.success()) cpu = cpu_seconds_of(static_cast<pid_t>(std::stoi(pid->out)));
  (void)tmux({"kill-server"});
  if (!waited || !waited->status.success() || !cpu) {
    std::fprintf(stderr, "tmux: no time of its server\n");
    return std::nullopt;
  }
  run.cpu_seconds = *cpu;
  return run;
}

// The rounds run in turns, so each way meets the machine's load alike: the
// rate swings from run to run with it (the kernel's terminal layer is much
// of the cost).
constexpr int kRounds = 5;

// The run of the median CPU time, for its other figures.
Run median_run(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.cpu_seconds < b.cpu_seconds; });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pty_throughput <file>\n");
    return 2;
  }
  const std::string file = argv[1];
  const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;

  auto start = Clock::now();
  auto baseline = core::proc::run({.argv = {"sh", "-c", "cat \"$0\" > /dev/null", file}});
  const double baseline_s = seconds_since(start);
  if (!baseline || !baseline->status.success()) {
    std::fprintf(stderr, "cat into /dev/null failed\n");
    return 1;
  }

  std::vector<Run> plains, auditeds, tmuxes;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    for (bool process : {false, true}) {
      auto run = cat_in_a_pane(file, process);
      if (!run) return 1;
      (process ? auditeds : plains).push_back(*run);
    }
    auto run = cat_in_tmux(file);
    if (!run) return 1;
    tmuxes.push_back(*run);
    ratios.push_back(auditeds.back().cpu_seconds / run->cpu_seconds);
    std::printf("round %d pane_audited_cpu_ms_per_mb %.3f tmux_cpu_ms_per_mb %.3f ratio %.2f\n", round + 1,
                1e3 * auditeds.back().cpu_seconds / mb, 1e3 * run->cpu_seconds / mb, ratios.back());
  }
  const Run plain = median_run(plains), audited = median_run(auditeds), tmux = median_run(tmuxes);

  std::printf("cat_dev_null_mb_s %.1f\n", mb / baseline_s);
  std::printf("pane_events_mb_s %.1f\n", mb / plain.seconds);
  std::printf("pane_audited_mb_s %.1f\n", mb / audited.seconds);
  std::printf("tmux_mb_s %.1f\n", mb / tmux.seconds);
  std::printf("pane_cpu_ms_per_mb %.3f\n", 1e3 * plain.cpu_seconds / mb);
  std::printf("pane_audited_cpu_ms_per_mb %.3f\n", 1e3 * audited.cpu_seconds / mb);
  std::printf("tmux_cpu_ms_per_mb %.3f\n", 1e3 * tmux.cpu_seconds / mb);
  std::printf("pane_events %llu\n", static_cast<unsigned long long>(plain.events));
  std::printf("base64_mb %.1f\n", static_cast<double>(plain.base64_chars) / 1e6);
  std::printf("audited_mb %.1f\n", static_cast<double>(audited.queued) / 1e6);
  std::printf("audited_tmux_ratio %.2f\n", bench::median(ratios));
  std::printf("audited_tmux_ratio_worst %.2f\n", *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
