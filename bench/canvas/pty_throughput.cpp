// Terminal throughput: `cat` of a file in a pane's login shell, measured
// from the command typed to the pane's end, with every chunk through the
// ring, the audit queue and a Base64 output event; next to the same `cat`
// into /dev/null in this run. The pane runs with the audit queue merely
// drained, and with the audit's chunk processing on its other end (audit
// off: the gathered output is dropped at each 8192 bytes). Prints "name
// value" lines.
//
//   pty_throughput <file>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "canvas/pty/panes.hpp"
#include "canvas/terminal_audit/audit_buffers.hpp"
#include "core/proc/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Counts what a page would receive, and wakes the bench at the pane's end.
class CountingEmitter final : public core::shell::EventEmitter {
 public:
  void emit(std::string_view event, const core::json::Json& payload) override {
    if (event == tessaly::pty::kExitedEvent) {
      std::lock_guard lock(mutex_);
      exited_ = true;
      done_.notify_all();
      return;
    }
    base64_chars_ += payload.get_ref<const std::string&>().size();
    ++events_;
  }
  void emit_to(std::string_view, std::string_view, const core::json::Json&) override {}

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

struct PaneRun {
  double seconds = 0;
  std::uint64_t events = 0, base64_chars = 0, queued = 0;
};

// `cat` of `file` in a fresh pane, the audit queue's other end keeping up
// as the flusher would, so nothing is dropped for a full queue.
std::optional<PaneRun> cat_in_a_pane(const std::string& file, bool process) {
  using namespace tessaly::terminal_audit;
  auto audit = AuditState::make();
  std::atomic<bool> draining{true};
  PaneRun run;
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
  auto fail = [&](const char* what, const core::Error& error) -> std::optional<PaneRun> {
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
  run.events = events->events();
  run.base64_chars = events->base64_chars();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pty_throughput <file>\n");
    return 2;
  }
  const std::string file = argv[1];
  const double bytes = static_cast<double>(std::filesystem::file_size(file));

  auto start = Clock::now();
  auto baseline = core::proc::run({.argv = {"sh", "-c", "cat \"$0\" > /dev/null", file}});
  const double baseline_s = seconds_since(start);
  if (!baseline || !baseline->status.success()) {
    std::fprintf(stderr, "cat into /dev/null failed\n");
    return 1;
  }

  // The pane's rate swings from run to run (the kernel's terminal layer is
  // most of its cost): each way runs twice, in turns, and keeps its faster run.
  std::optional<PaneRun> plain, audited;
  for (int round = 0; round < 2; ++round) {
    for (bool process : {false, true}) {
      auto run = cat_in_a_pane(file, process);
      if (!run) return 1;
      auto& best = process ? audited : plain;
      if (!best || run->seconds < best->seconds) best = run;
    }
  }

  std::printf("cat_dev_null_mb_s %.1f\n", bytes / baseline_s / 1e6);
  std::printf("pane_events_mb_s %.1f\n", bytes / plain->seconds / 1e6);
  std::printf("pane_audited_mb_s %.1f\n", bytes / audited->seconds / 1e6);
  std::printf("pane_events %llu\n", static_cast<unsigned long long>(plain->events));
  std::printf("base64_mb %.1f\n", static_cast<double>(plain->base64_chars) / 1e6);
  std::printf("audited_mb %.1f\n", static_cast<double>(audited->queued) / 1e6);
  return 0;
}
