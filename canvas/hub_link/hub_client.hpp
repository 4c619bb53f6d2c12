#pragma once
// The canvas's client of the hub's events API: the suite's hub client
// (core/hub) with the canvas's operations on top, one per route the canvas
// uses. Every request carries the bearer token and has a time limit.
// Operations return at once; their outcome reaches the callback on a client
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/hub/hub_client.hpp"

namespace tessaly::hub {

struct HubTimeouts {
  std::chrono::milliseconds health{3000};  // ping
  std::chrono::milliseconds request{15000};
};

class HubClient {
 public:
  // Answers keep the hub's member order: the commands pass them on as they are.
  using JsonDone = core::hub::HubClient::JsonDone;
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
  // Any route: `path_and_query` follows base_url().
  void raw_get(std::string_view path_and_query, JsonDone done) const;
  void raw_post(std::string_view path_and_query, core::json::Json body, JsonDone done) const;
  void raw_delete(std::string_view path_and_query, JsonDone done) const;

  const std::string& base_url() const { return hub_.base_url(); }
  const std::string& host_port() const { return hub_.host_port(); }

 private:
  explicit HubClient(core::hub::HubClient hub) : hub_(std::move(hub)) {}

  core::hub::HubClient hub_;
};

}  // namespace tessaly::hub
