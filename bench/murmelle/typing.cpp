// A transcript's way into another program's window.
//
//   murmelle_typing <text_target.py> <work dir>
//
// On the X display of the environment, a GTK text view holding the focus
// (core/os/input/tests/text_target.py, which rewrites <work dir>/received
// with the view's whole text on every change; inotify tells this process).
// Each delivery is timed from its call to the moment the view holds the
// text:
//   - 20 bytes typed by murmelle's injection (injection::inject, the
//     program's own keyboard on its own X connection) and the same 20 bytes
//     by `xdotool type --delay 0`, alternating, 50 of each;
//   - 61 bytes pasted by the injection through its clipboard, 20 times.
//
// Prints "typed_ms <ours p50> <ours p99> <xdotool p50> <xdotool p99>" and
// "pasted_ms <p50> <max>".

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/files.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "dictation/injection.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTypedRounds = 50;
constexpr int kPastedRounds = 20;
constexpr auto kIdle = 50ms;
// The longest text that is typed, and one that is pasted.
constexpr std::string_view kTyped = "Hello from Murmelle!";
constexpr std::string_view kPasted = "The pasted dictation goes through the clipboard in one piece.";
static_assert(kTyped.size() == murmelle::injection::kKeySimulationLimit);
static_assert(kPasted.size() == 61);

// The view's text as the target last wrote it, and when this process saw it.
class Received {
 public:
  explicit Received(fs::path file) : file_(std::move(file)) {
    inotify_ = ::inotify_init1(IN_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    ::inotify_add_watch(inotify_, file_.parent_path().c_str(), IN_MOVED_TO);
    thread_ = std::thread([this] { watch(); });
  }
  ~Received() {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(inotify_);
    ::close(stop_);
  }

  // When the view came to hold exactly `text`; none within 5 s.
  std::optional<Clock::time_point> when_holding(const std::string& text) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 5s, [&] { return text_ == text; })) return std::nullopt;
    return at_;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  void watch() {
    alignas(inotify_event) char events[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
      if (::read(inotify_, events, sizeof events) <= 0) return;
      // Every rename names the file; reading it once per wake-up is enough.
      auto now = core::files::read_file(file_);
      if (!now) continue;
      const auto seen = Clock::now();
      std::lock_guard lock(mutex_);
      if (*now == text_) continue;
      text_ = std::move(*now);
      at_ = seen;
      changed_.notify_all();
    }
  }

  const fs::path file_;
  int inotify_ = -1, stop_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  Clock::time_point at_;
  std::thread thread_;
};

// Milliseconds from the call of `deliver` to the view holding `text` more;
// none when it never does.
std::optional<double> time_delivery(Received& received, std::string_view text, const std::function<bool()>& deliver) {
  const std::string expected = received.text() + std::string(text);
  const auto start = Clock::now();
  if (!deliver()) return std::nullopt;
  const auto at = received.when_holding(expected);
  if (!at) return std::nullopt;
  std::this_thread::sleep_for(kIdle);
  return std::chrono::duration<double, std::milli>(*at - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: murmelle_typing <text_target.py> <work dir>\n");
    return 2;
  }
  const fs::path work = argv[2];
  fs::create_directories(work);
  Received received(work / "received");
  core::testing::ChildProcess target({"/usr/bin/python3", argv[1], (work / "received").string()});
  if (target.line(15s).value_or("") != "ready") {
    std::fprintf(stderr, "the text view did not take the focus\n");
    return 1;
  }

  const auto ours = [](std::string_view text) {
    return [text] {
      auto done = murmelle::injection::inject(text);
      if (!done) std::fprintf(stderr, "inject: %s\n", done.error().message().c_str());
      return done.has_value();
    };
  };
  const auto xdotool = [](std::string_view text) {
    return [text] {
      return core::testing::run_command({"xdotool", "type", "--delay", "0", std::string(text)}).exit_code == 0;
    };
  };

  std::vector<double> typed, typed_by_xdotool, pasted;
  // The first of each opens its connections and fills the caches.
  for (int round = -1; round < kTypedRounds; ++round) {
    const auto mine = time_delivery(received, kTyped, ours(kTyped));
    const auto theirs = time_delivery(received, kTyped, xdotool(kTyped));
    if (!mine || !theirs) {
      std::fprintf(stderr, "typed text did not arrive (the view holds %zu bytes)\n", received.text().size());
      return 1;
    }
    if (round < 0) continue;
    typed.push_back(*mine);
    typed_by_xdotool.push_back(*theirs);
  }
  for (int round = -1; round < kPastedRounds; ++round) {
    const auto took = time_delivery(received, kPasted, ours(kPasted));
    if (!took) {
      std::fprintf(stderr, "the pasted text did not arrive (the view holds %zu bytes)\n", received.text().size());
      return 1;
    }
    if (round >= 0) pasted.push_back(*took);
  }
  std::printf("typed_ms %.3f %.3f %.3f %.3f\n", bench::percentile(typed, 0.5), bench::percentile(typed, 0.99),
              bench::percentile(typed_by_xdotool, 0.5), bench::percentile(typed_by_xdotool, 0.99));
  std::printf("pasted_ms %.3f %.3f\n", bench::percentile(pasted, 0.5), bench::percentile(pasted, 1.0));
  return 0;
}
