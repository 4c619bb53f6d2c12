/*
 * Carries out one round of health checks and turns every answer, or lack of one, into a Verdict.
 * run() takes the applications of kAgentPorts first, then the Claude process, then the terminal
 * stream, and returns the verdicts keyed by name. Fetching the stream is kept apart from
 * terminal_stream_verdict(), which judges it from its arguments alone.
 */
#include "hub/app/health_probes.hpp"

#include <limits>

#include "core/proc/process.hpp"
#include "hub/app/agent_ports.hpp"
#include "hub/app/settings.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;

std::string local_url(std::uint16_t port, std::string_view path) {
  return "https://localhost:" + std::to_string(port) + std::string(path);
}

// A whole number of the signed 64-bit range; a value written with a
// fraction never counts, even when the fraction is zero.
std::optional<std::int64_t> whole_timestamp(const Json& value) {
  // Unsigned values are handled first because is_number_integer() is true for them too.
  // 9223372036854775808, one above the signed maximum, gives none here instead of turning negative
  // in the cast.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The rows may come in any order, as the largest timestamp wins. Rows that are malformed or not of
// a "tui." type are passed over, and none is returned when no row is left.
std::optional<std::int64_t> newest_terminal_event(const Json& rows) {
  std::optional<std::int64_t> newest;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto type = row.find("event_type");
    auto time = row.find("timestamp");
    if (type == row.end() || time == row.end() || !type->is_string()) continue;
    if (!type->get_ref<const std::string&>().starts_with("tui.")) continue;
    if (auto t = whole_timestamp(*time); t && (!newest || *t > *newest)) newest = t;
  }
  return newest;
}

}  // namespace

// The window's edge counts as idle: an event exactly kActiveStreamMs before the round's start is
// idle, one a millisecond newer is active. An absent body, one that is not a JSON array and one
// without a usable event all give "no stream".
Verdict terminal_stream_verdict(const std::optional<std::string>& body, std::int64_t round_start_ms) {
  const Verdict none{"unhealthy", "no stream"};
  if (!body) return none;
  // A refused token answers with an object, so the status needs no check.
  auto rows = core::json::try_parse(*body);
  if (!rows || !rows->is_array()) return none;
  auto newest = newest_terminal_event(*rows);
  if (!newest) return none;
  // Compared this way round so that no timestamp can overflow the age;
  // events from the future count as active.
  if (*newest <= round_start_ms - kActiveStreamMs) return {"idle", "idle"};
  return {"healthy", "active"};
}

core::Result<HealthProbes> HealthProbes::create(std::string audit_token, const std::string& hub_cert_pem,
                                                HealthOptions options) {
  // This client accepts any certificate; application() is its only user and sends no token. The
  // token goes out through the pinned client alone.
  auto probe = core::net::HttpClient::create(core::net::Trust::any_certificate());
  if (!probe) return std::unexpected(probe.error());
  auto audit = core::net::HttpClient::create(core::net::Trust::pinned(hub_cert_pem));
  if (!audit) return std::unexpected(audit.error());
  return HealthProbes(std::move(*probe), std::move(*audit), std::move(audit_token), std::move(options));
}

std::optional<std::map<std::string, Verdict>> HealthProbes::run(const std::stop_token& stop) const {
  // Taken before the first probe, so that slow or offline applications do not age the terminal
  // events, which are fetched last. Events that arrive during the round are newer than this and
  // count as active.
  const std::int64_t started = options_.clock->now_ms();
  // Loaded for each round, so a changed port applies from the next one.
  const auto ports = load_settings(options_.data_dir).agent_ports;
  std::map<std::string, Verdict> results;
  for (const auto& [name, fixed] : kAgentPorts) {
    // A stop is noticed between probes, not within one, so the probe under way still runs to its
    // end or its time limit.
    if (stop.stop_requested()) return std::nullopt;
    auto set = ports.find(std::string(name));
    // A port from the settings wins over the fixed one.
    results.emplace(name, application(set != ports.end() ? set->second : fixed));
  }
  if (stop.stop_requested()) return std::nullopt;
  results.emplace("Claude Code", claude_process());
  if (stop.stop_requested()) return std::nullopt;
  results.emplace("Termvale", terminal_stream(started));
  return results;
}

Verdict HealthProbes::application(std::uint16_t port) const {
  // Any answer, whatever its status, means the application is up.
  auto answer = probe_.send(
      {.url = local_url(port, "/health"), .timeout = options_.request_limit, .max_reply_bytes = kProbeReplyCap});
  // Port 8080 reads "online :8080" or "offline :8080".
  const std::string shown = ":" + std::to_string(port);
  return answer ? Verdict{"healthy", "online " + shown} : Verdict{"unhealthy", "offline " + shown};
}

Verdict HealthProbes::claude_process() const {
  auto done = core::proc::run({.argv = {"pgrep", "-i", options_.process_pattern},
                               .err = core::proc::Output::discard,
                               .time_limit = options_.request_limit});
  // pgrep exits with 0 only when a process matched; no match, a failed start and a time-out all
  // read as "not found".
  if (done && done->status.success()) return {"healthy", "running"};
  return {"unhealthy", "not found"};
}

Verdict HealthProbes::terminal_stream(std::int64_t round_start_ms) const {
  // The verdict rests on the 50 rows asked for: without a "tui." event among them it is "no
  // stream", even if older ones exist.
  auto request = core::net::HttpRequest{.url = local_url(options_.audit_port, "/audit/recent?limit=50"),
                                        .timeout = options_.request_limit}
                     .bearer(token_);
  auto answer = audit_.send(request);
  // A failed request is passed on as an absent body, whatever the cause.
  return terminal_stream_verdict(answer ? std::optional(std::move(answer->body)) : std::nullopt, round_start_ms);
}

}  // namespace pellmoor::commands
