#pragma once
// One round of health checks: each application's health route, a running
// Claude process, and the terminal audit stream as the hub's own audit
// channel shows it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/net/client.hpp"
#include "hub/app/health_state.hpp"

namespace pellmoor::commands {

struct HealthOptions {
  // Where settings.json names the applications' ports, read every round.
  std::filesystem::path data_dir;
  std::uint16_t audit_port = 4002;
  // Matched by pgrep against process names, in any letter case.
  std::string process_pattern = "claude";
  // The most each request (and the pgrep run) may take.
  std::chrono::milliseconds request_limit{2000};
  // The pause between rounds.
  std::chrono::milliseconds interval{5000};
  const core::Clock* clock = &core::SystemClock::instance();
};

// The most an application's health answer may hold: it is only looked at
// for whether it came, so a port whose program sends without end costs no
// more than this, and a verdict of "offline".
inline constexpr std::size_t kProbeReplyCap = 8 * 1024;

// A terminal event younger than this keeps the stream "active".
inline constexpr std::int64_t kActiveStreamMs = 30'000;

// The Termvale verdict from the body of the audit channel's recent rows
// (none when the request failed), judged at `round_start_ms`.
Verdict terminal_stream_verdict(const std::optional<std::string>& body, std::int64_t round_start_ms);

class HealthProbes {
 public:
  // The probe client accepts any certificate (it sends nothing but a bare
  // GET); the audit client trusts only `hub_cert_pem`.
  static core::Result<HealthProbes> create(std::string audit_token, const std::string& hub_cert_pem,
                                           HealthOptions options);

  // One verdict per row name; none when `stop` was requested meanwhile.
  std::optional<std::map<std::string, Verdict>> run(const std::stop_token& stop) const;

 private:
  HealthProbes(core::net::HttpClient probe, core::net::HttpClient audit, std::string token, HealthOptions options)
      : probe_(std::move(probe)), audit_(std::move(audit)), token_(std::move(token)), options_(std::move(options)) {}

  Verdict application(std::uint16_t port) const;
  Verdict claude_process() const;
  Verdict terminal_stream(std::int64_t round_start_ms) const;

  core::net::HttpClient probe_;
  core::net::HttpClient audit_;
  std::string token_;
  HealthOptions options_;
};

}  // namespace pellmoor::commands
