#pragma once
// The companion server as a supervised child: started with its environment
// (TLS files, token, port, hub link), its output echoed on the app's standard
// error, restarted with back-off when it dies, stopped on request.
//
// Each start has a generation. A supervisor restarts only while its
// generation is still the current one, and every stop or start makes a new
// one, so a stop during a back-off cancels the restart it scheduled and a
// restart leaves exactly one server: the one it started.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/sleeper.hpp"
#include "core/proc/child_events.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::sidecar {

// What the starts need beyond the profile; tests replace the time, the
// output and the stray kill.
struct Context {
  const Profile* profile = nullptr;
  // Where the server program ships: the directory of the app's executable.
  std::filesystem::path program_dir;
  // Times a server's uptime for the back-off: monotonic, so a step of the
  // wall clock neither resets nor prolongs it.
  const core::Clock* clock = &core::SteadyClock::instance();
  const core::Sleeper* sleeper = &core::SystemSleeper::instance();
  // Receives the echoed output and the supervision's lines, each with its
  // line break; empty: the app's standard error, unbuffered.
  std::function<void(std::string_view)> write_error;
  // The app's own database address, for a profile whose server wants it.
  std::function<std::string()> database_url;
  // Ends stray servers before a fresh start, for a profile that asks for it;
  // empty: `pkill -f <server program>`.
  std::function<void()> kill_strays;
  // Asked by every start on request before anything is ended or spawned;
  // its error is the start's. Empty: every start may go ahead.
  std::function<core::Status()> may_start;
};

// The directory of this executable, where the server program ships beside
// it; "." when it cannot be told.
std::filesystem::path program_dir();

// The server's environment, in the profile's order, as a start would set it
// now. An auto-detected hub's certificate is written to its stored path on
// the way (failures ignored), as every start does.
std::vector<std::pair<std::string, std::string>> server_environment(const Context& context);

// "1000 << min(base, 4)" milliseconds: 1, 2, 4, 8, then 16 s for ever.
std::chrono::milliseconds backoff_delay(std::uint32_t base);

class Sidecar {
 public:
  explicit Sidecar(Context context);
  // Stops the server and waits until every supervisor has ended.
  ~Sidecar();
  Sidecar(const Sidecar&) = delete;
  Sidecar& operator=(const Sidecar&) = delete;

  // Starts one server and its supervisor; returns once the process is
  // spawned. Errors: the program missing or not startable.
  core::Status start_internal(std::uint32_t attempt);
  // A fresh start: clears the stop flag, ends stray servers when the
  // profile says so, then start_internal(0).
  core::Status start();
  // Kills the server (SIGKILL to its group, while unreaped) and cancels any
  // restart that is waiting out its back-off. Never fails; twice is harmless.
  void stop();
  // stop(), 800 ms on the calling thread, start(). Restarts take turns.
  core::Status restart();

  // The process in the slot, running or dead but not yet replaced.
  std::optional<pid_t> pid() const;

 private:
  // start_internal(), unless a stop or another start came after `generation`.
  core::Status launch(std::uint32_t attempt, std::optional<std::uint64_t> generation);
  void supervise(core::proc::ChildEvents events, std::uint32_t attempt, std::uint64_t generation,
                 std::int64_t started_ms);
  void on_terminated(const core::proc::ChildEvent& end, std::uint32_t attempt, std::uint64_t generation,
                     std::int64_t started_ms);
  void echo(const std::string& line) const;
  void write(std::string_view text) const;

  Context context_;
  const Profile& profile_;

  mutable std::mutex mutex_;  // the server slot, the generation and the cancel source
  std::optional<core::proc::ChildHandle> child_;
  std::uint64_t generation_ = 0;
  std::stop_source cancel_;  // requested by each stop and start, then renewed
  std::atomic<bool> stopping_{false};  // the next termination was asked for

  std::mutex restart_mutex_;

  std::mutex live_mutex_;
  std::condition_variable live_changed_;
  int live_supervisors_ = 0;
};

}  // namespace sidecar_kit::sidecar
