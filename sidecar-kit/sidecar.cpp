/*
 * Runs the companion server as a child process and keeps it running. A launch builds the
 * environment, spawns the program and hands its events to a detached supervisor thread, which
 * echoes output until the process ends and may then wait and launch again. One mutex guards the
 * child slot, the generation number and the cancel source, so a stop or a newer start makes a
 * waiting supervisor give up. A separate count of live supervisors lets the destructor outwait the
 * threads that still use the object.
 */
#include "sidecar-kit/sidecar.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/os_text.hpp"
#include "sidecar-kit/tls.hpp"

namespace sidecar_kit::sidecar {
namespace {

using namespace std::chrono_literals;
using Value = Profile::ServerValue;

// A server that ran this long before dying starts the back-off afresh.
constexpr std::int64_t kSteadyUptimeSeconds = 31;
// Gives the killed server's supervisor time to see the death and consume the stop flag before
// start() clears it.
constexpr std::chrono::milliseconds kRestartPause = 800ms;

struct HubLink {
  std::string host, cert_path, token;
};

// The configured link, else the hub's own file. A configured link without a
// certificate path takes the hub's own certificate, as the app's hub link
// does; one that cannot be kept leaves the server the copy kept before, if any.
HubLink hub_link(const Profile& profile) {
  const std::string kept = config::pellmoor_stored_cert_path(profile).string();
  if (auto host = config::get_pellmoor_host(profile))
    return {*host, config::stored_link_cert_file(profile).value_or(kept),
            config::get_pellmoor_token(profile).value_or("")};
  auto detected = config::auto_detect_pellmoor(profile);
  // With neither a configured nor a detected hub, all three fields stay empty and the server gets
  // empty hub values.
  if (!detected) return {};
  // Kept or not, the server reads the kept copy's place.
  (void)config::keep_hub_cert(profile, *detected);
  return {detected->host, kept, detected->token};
}

std::string value_of(Value v, const Context& context, const HubLink& hub) {
  const Profile& p = *context.profile;
  switch (v) {
    case Value::utf8: return "utf-8";
    case Value::port: return std::to_string(config::get_port(p));
    case Value::cert_file: return tls::get_cert_path(p);
    case Value::key_file: return core::utf8_lossy(tls::key_path(p).string());
    case Value::token: return tls::get_token(p);
    case Value::no_browser: return "1";
    case Value::client_config_path: return tls::get_client_config_path(p);
    case Value::hub_host: return hub.host;
    case Value::hub_cert_path: return hub.cert_path;
    case Value::hub_token: return hub.token;
    case Value::hf_endpoint: return config::get_hf_endpoint(p).value_or(p.default_hf_endpoint);
    case Value::postgres: return "postgres";
    // The callback is optional; without one the variable is still set, to an empty string.
    case Value::database_url: return context.database_url ? context.database_url() : "";
    case Value::fastembed: return "fastembed";
    case Value::data_dir: return config::get_data_dir(p);
    case Value::graphwick_host: return config::get_graphwick_host(p).value_or("");
    case Value::graphwick_cert_path: return config::get_graphwick_cert_path(p).value_or("");
    case Value::graphwick_token: return config::get_graphwick_token(p).value_or("");
  }
  return "";
}

// Asked first because hub_link() may search for a hub and write its certificate, work a profile
// without hub variables should not cause.
bool uses_hub(const Profile& p) {
  return std::ranges::any_of(p.server_environment, [](const auto& entry) {
    return entry.second == Value::hub_host || entry.second == Value::hub_cert_path || entry.second == Value::hub_token;
  });
}

}  // namespace

std::filesystem::path program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

std::vector<std::pair<std::string, std::string>> server_environment(const Context& context) {
  const HubLink hub = uses_hub(*context.profile) ? hub_link(*context.profile) : HubLink{};
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& [name, value] : context.profile->server_environment)
    env.emplace_back(name, value_of(value, context, hub));
  return env;
}

std::chrono::milliseconds backoff_delay(std::uint32_t base) {
  return std::chrono::milliseconds(1000LL << std::min<std::uint32_t>(base, 4));
}

Sidecar::Sidecar(Context context) : context_(std::move(context)), profile_(*context_.profile) {}

Sidecar::~Sidecar() {
  stop();
  std::unique_lock lock(live_mutex_);
  live_changed_.wait(lock, [&] { return live_supervisors_ == 0; });
}

void Sidecar::write(std::string_view text) const {
  if (context_.write_error) {
    context_.write_error(text);
    return;
  }
  // A write may take only part of the text, so the loop drops what was taken and goes on. An
  // interrupted call is retried; any other failure drops the rest, since there is nowhere left to
  // report it.
  while (!text.empty()) {
    const ssize_t n = ::write(2, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A line that is not valid UTF-8 is either repaired or dropped whole, as the profile chooses.
void Sidecar::echo(const std::string& line) const {
  const std::string end = profile_.echo_adds_line_break ? "\n" : "";
  if (core::valid_utf8(line)) write(profile_.echo_prefix + line + end);
  else if (profile_.echo_replaces_invalid) write(profile_.echo_prefix + core::utf8_lossy(line) + end);
}

core::Status Sidecar::start_internal(std::uint32_t attempt) { return launch(attempt, std::nullopt); }

core::Status Sidecar::launch(std::uint32_t attempt, std::optional<std::uint64_t> generation) {
  // Built anew for each launch, automatic restarts included, so a changed port or hub link reaches
  // the next server. It is done before the lock because it may read and write files.
  auto env = server_environment(context_);
  const auto program = context_.program_dir / profile_.server_program;
  if (::access(program.c_str(), X_OK) != 0) return core::fail(os_error_text(errno));
  core::proc::Options options{.argv = {program.string()}, .env_add = std::move(env), .die_with_parent = true};
  {
    std::lock_guard lock(mutex_);
    // A stop or a fresh start came while this restart waited: it is not wanted.
    if (generation && *generation != generation_) return {};
    // Spawning under the lock leaves no gap between the generation check and filling the slot in
    // which stop() could miss the new process. A failed spawn returns before the generation
    // changes, so the slot stays as it was.
    auto started = core::proc::start_watched(std::move(options));
    if (!started) return std::unexpected(started.error());
    const std::uint64_t mine = ++generation_;
    // Wakes a supervisor still waiting to restart an earlier server. A used source stays requested
    // for good, hence the new one for this server.
    cancel_.request_stop();
    cancel_ = std::stop_source();
    // The server it replaces, if any, is let go without a kill.
    child_.emplace(std::move(started->handle));
    {
      // Counted before the thread exists, so the destructor cannot see zero while a supervisor is
      // about to begin.
      std::lock_guard live(live_mutex_);
      ++live_supervisors_;
    }
    std::thread([this, events = std::move(started->events), attempt, mine,
                 started_ms = context_.clock->now_ms()]() mutable {
      supervise(std::move(events), attempt, mine, started_ms);
    }).detach();
  }
  if (profile_.announce_start) write("[" + profile_.app + "] server sidecar started\n");
  return {};
}

void Sidecar::supervise(core::proc::ChildEvents events, std::uint32_t attempt, std::uint64_t generation,
                        std::int64_t started_ms) {
  using Kind = core::proc::ChildEvent::Kind;
  while (auto e = events.next()) {
    if (e->kind == Kind::err_line || (e->kind == Kind::out_line && profile_.echo_stdout)) echo(e->bytes);
    if (e->kind == Kind::terminated) {
      on_terminated(*e, attempt, generation, started_ms);
      break;
    }
  }
  // Notifying under the lock keeps the destructor from destroying the condition variable while it
  // is still in use here.
  std::lock_guard live(live_mutex_);
  --live_supervisors_;
  live_changed_.notify_all();
}

void Sidecar::on_terminated(const core::proc::ChildEvent& end, std::uint32_t attempt, std::uint64_t generation,
                            std::int64_t started_ms) {
  const std::string tag = "[" + profile_.app + "] ";
  if (profile_.report_termination)
    write(tag + "server process terminated (exit code: " + std::to_string(end.code.value_or(-1)) + ")\n");
  // Reading the flag also clears it, so one stop excuses one termination.
  if (stopping_.exchange(false, std::memory_order_relaxed)) return;
  const std::int64_t uptime_ms = context_.clock->now_ms() - started_ms;
  // A test's clock set back gives no uptime: the attempt number stands.
  const std::uint32_t base = uptime_ms >= 0 && uptime_ms / 1000 >= kSteadyUptimeSeconds ? 0 : attempt;
  std::stop_token cancelled;
  {
    // The check and the token belong under one lock: a stop that comes later then cancels exactly
    // the source this wait listens to.
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;  // stopped or started anew meanwhile
    cancelled = cancel_.get_token();
  }
  // A quick death on attempt 2 waits 1000 << 2 = 4000 ms, is announced as attempt #3 and launches
  // with 3.
  const auto delay = backoff_delay(base);
  write(tag + profile_.restart_scheduled + " " + std::to_string(delay.count()) + "ms (attempt #" +
        std::to_string(base + 1) + ")\n");
  if (!context_.sleeper->sleep_for(delay, cancelled)) return;
  // The generation is passed on because a stop can still arrive between the end of the sleep and
  // the launch. A launch that fails is reported and not tried again.
  if (auto started = launch(base + 1, generation); !started)
    write(tag + "auto-restart failed: " + started.error().message() + "\n");
}

core::Status Sidecar::start() {
  if (context_.may_start)
    if (auto allowed = context_.may_start(); !allowed) return allowed;
  // Clears a flag left by a stop that had no running server to end; otherwise the new server's
  // first crash would pass for a requested one.
  stopping_.store(false, std::memory_order_relaxed);
  if (profile_.kill_strays_before_start) {
    if (context_.kill_strays) context_.kill_strays();
    else (void)core::proc::run({.argv = {"pkill", "-f", profile_.server_program}, .out = core::proc::Output::discard,
                                .err = core::proc::Output::discard});
  }
  return start_internal(0);
}

void Sidecar::stop() {
  // Set before the kill, so the supervisor finds it when the death arrives.
  stopping_.store(true, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  ++generation_;
  cancel_.request_stop();
  cancel_ = std::stop_source();
  if (child_) (void)child_->kill(SIGKILL);  // refused once it has been reaped
  child_.reset();
}

core::Status Sidecar::restart() {
  // A mutex of its own, since stop() and start() both lock mutex_, which is not recursive.
  std::lock_guard turn(restart_mutex_);
  stop();
  (void)context_.sleeper->sleep_for(kRestartPause, {});
  return start();
}

std::optional<pid_t> Sidecar::pid() const {
  std::lock_guard lock(mutex_);
  if (!child_) return std::nullopt;
  return child_->pid();
}

}  // namespace sidecar_kit::sidecar
