#pragma once
// The client of the hub's audit channel: its own HTTPS endpoint and bearer
// token, separate from the events API. The hub describes the channel in a
// file it writes for its clients; without a usable one audit stays off and
// nothing ever leaves the canvas.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"

namespace tessaly::terminal_audit {

inline constexpr std::uint64_t kDefaultAuditPort = 4002;

// What the canvas reads of the hub's audit_client_config.json; every other
// key is ignored.
struct AuditConfig {
  std::string host;
  std::uint64_t port = kDefaultAuditPort;  // ports.audit when it is a non-negative integer
  std::string cert_pem;
  std::string token;  // exactly as written, not trimmed
};

// Errors: "audit client config is not a JSON object", "audit client config:
// <key> is not text" for host, cert_pem and token.
core::Result<AuditConfig> parse_audit_config(std::string_view text);

struct AuditClientOptions {
  // A hub that accepts the connection and never answers gives a post up
  // after this, so it cannot hold the flusher.
  std::chrono::milliseconds post_time_limit{10000};
};

class AuditClient {
 public:
  using Done = std::function<void()>;

  // Trusts exactly the hub's certificate, without comparing its names with
  // the host. Errors: those of read_hub_cert, or "build audit HTTP client"
  // with the client's reason.
  static core::Result<AuditClient> create(const AuditConfig& config, AuditClientOptions options = {});
  // From pellmoor/tls/audit_client_config.json in the per-user data
  // directory. Errors: "no per-user data directory", "read <path>" with the
  // system's reason, and those of parse_audit_config and create. Audit stays
  // off on any of them, without a word: the hub may simply not be installed.
  static core::Result<AuditClient> from_config_file(AuditClientOptions options = {});

  // Never fails: the answer, whatever its status, and any transport error
  // are dropped without a retry. `done` runs on a client thread once the
  // post is over.
  void post_audit(std::string_view source_app, std::string_view session_id, std::string_view event_type,
                  core::json::Json payload, Done done = {}) const;

  const std::string& url() const { return url_; }

 private:
  AuditClient(core::net::HttpClient client, std::string url, std::string token, AuditClientOptions options)
      : client_(std::move(client)), url_(std::move(url)), token_(std::move(token)), options_(options) {}

  core::net::HttpClient client_;
  std::string url_;
  std::string token_;
  AuditClientOptions options_;
};

}  // namespace tessaly::terminal_audit
