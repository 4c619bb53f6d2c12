#pragma once
// The canvas's HTTPS client of the hub's events API. It trusts exactly the
// hub's certificate and skips the host-name check, the one rule for every
// client of the hub, which is reached by whatever address its configuration
// names. Every request carries the bearer token and has a time limit, so a
// hub that accepts and never answers does not pile up requests. Operations
// return at once; their outcome reaches the callback on a client thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"

namespace tessaly::hub {

// The most one answer of the hub may hold. Event lists carry a few hundred
// events, and one event may be as large as the hub accepts (2 MiB); this
// leaves room for lists of unusually large ones, while a hub that never
// stops answering costs no more.
inline constexpr std::size_t kHubReplyCap = std::size_t{64} << 20;

struct HubTimeouts {
  std::chrono::milliseconds health{3000};  // ping
  std::chrono::milliseconds request{15000};
};

class HubClient {
 public:
  // Answers keep the hub's member order: the commands pass them on as they are.
  using JsonDone = std::function<void(core::Result<core::json::OrderedJson>)>;
  using Done = std::function<void()>;

  // Makes no network call. Errors: those of read_hub_cert, or "build hub
  // HTTP client" with the client's reason as its cause.
  static core::Result<HubClient> create(std::string host, std::uint16_t port, std::string_view cert_pem,
                                        std::string token, HubTimeouts timeouts = {});

  // Fire and forget: `done` runs once the request was answered or failed.
  void post_event(std::string_view source_app, std::string_view session_id, std::string_view hook_event_type,
                  core::json::Json payload, Done done = {}) const;
  void register_with_hub(core::json::Json body, Done done = {}) const;
  // True for a 2xx answer to GET /health; false for anything else.
  void ping(std::function<void(bool)> done) const;

  // The parsed answer of a 2xx status. Errors: the client's text, "HTTP
  // <status> <reason> for <url>", or "invalid JSON from <url>: <reason>".
  void get_recent(std::int64_t limit, JsonDone done) const;
  void get_events_by_source(std::string_view source_app, std::int64_t limit, JsonDone done) const;
  void get_filter_options(JsonDone done) const;
  void clear_events(JsonDone done) const;
  void hitl_respond(std::int64_t event_id, core::json::Json response, JsonDone done) const;
  // `url` is base_url() followed by the path and query.
  void raw_get(std::string url, JsonDone done) const;
  void raw_post(std::string url, core::json::Json body, JsonDone done) const;
  void raw_delete(std::string url, JsonDone done) const;

  const std::string& base_url() const { return base_url_; }
  const std::string& host_port() const { return host_port_; }

 private:
  HubClient(core::net::HttpClient client, std::string host_port, std::string token, HubTimeouts timeouts)
      : client_(std::move(client)),
        base_url_("https://" + host_port),
        host_port_(std::move(host_port)),
        token_(std::move(token)),
        timeouts_(timeouts) {}

  core::net::HttpRequest request(std::string method, std::string url) const;
  void send_json(core::net::HttpRequest request, JsonDone done) const;
  void send_ignored(core::net::HttpRequest request, Done done) const;

  core::net::HttpClient client_;
  std::string base_url_;
  std::string host_port_;
  std::string token_;
  HubTimeouts timeouts_;
};

}  // namespace tessaly::hub
