#pragma once
// How the suite talks to its hub's events API. A client trusts exactly the
// hub's certificate and skips the host-name check: the hub's certificate is
// self-signed and the hub is reached by whatever address its configuration
// or the user names ("localhost", 127.0.0.1, a LAN address). Every request
// has a time limit and a reply cap, so a hub that accepts and never answers,
// or never stops answering, costs a bounded wait. The bearer token goes with
// every request but the health check, whose route needs none.
//
// Operations with a callback return at once and hand their outcome to it on
// a client thread; the others wait for it on the calling thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"

namespace core::hub {

// The hub's events API port.
inline constexpr std::uint16_t kEventsPort = 4001;

// The most an event list of the hub may hold, for a client that reads them
// (the canvas's cards, an app's recent events). Lists carry a few hundred
// events, and one event may be as large as the hub accepts (2 MiB); this
// leaves room for lists of unusually large ones, while a hub that never
// stops answering costs no more. Every other client keeps the suite's
// default cap.
inline constexpr std::size_t kEventListReplyCap = std::size_t{64} << 20;

struct Link {
  std::string host;  // without scheme or port, put into the address as it is
  std::uint16_t port = kEventsPort;
  std::string token;
  // The hub's certificate (PEM), pinned. None: the system's roots with the
  // host-name check, which a self-signed hub never passes; for probes only.
  std::optional<std::string> cert_pem;
};

struct Limits {
  std::chrono::milliseconds health{5000};
  std::chrono::milliseconds post_event{15000};
  std::chrono::milliseconds request{15000};  // every other request
  std::size_t reply_cap = core::net::kDefaultReplyCap;  // kEventListReplyCap for a reader of event lists
  std::size_t connections = core::net::HttpClient::kDefaultMaxConnections;
};

// One event for POST /events: the hub's event record. Without a timestamp
// the hub stamps the event itself.
struct Event {
  std::string source_app;
  std::string session_id;
  std::string hook_event_type;
  core::json::Json payload = core::json::Json::object();
  std::optional<std::int64_t> timestamp;  // Unix milliseconds
};

// GET /events/recent: the latest `limit` events, of one source application
// when one is given.
struct RecentEvents {
  std::optional<std::string> source_app;
  std::int64_t limit = 0;
};

// Whether a request carries the bearer token.
enum class Bearer { omitted, sent };

class HubClient {
 public:
  using Answer = core::Result<core::net::HttpResponse>;
  using AnswerDone = std::function<void(Answer)>;
  // Answers keep the hub's member order, for callers that pass them on.
  using JsonAnswer = core::Result<core::json::OrderedJson>;
  using JsonDone = std::function<void(JsonAnswer)>;

  // Makes no network call. Errors: the HTTP client's, for a certificate it
  // cannot use.
  static core::Result<HubClient> create(Link link, Limits limits = {});

  // GET /health within the health limit; the body is not read. The route
  // needs no token; a link that sends its token everywhere may send it here.
  void health(AnswerDone done, Bearer bearer = Bearer::omitted) const;
  Answer health() const;

  // POST /events with the event record, members in the record's order.
  void post_event(const Event& event, AnswerDone done = {}) const;
  // POST /agents/register with an application's registration record.
  void register_agent(const core::json::OrderedJson& record, AnswerDone done = {}) const;
  // GET /events/recent?source_app=<percent-encoded>&limit=<limit>.
  void recent_events(const RecentEvents& query, JsonDone done) const;
  std::string recent_events_path(const RecentEvents& query) const;

  // Any route: `path_and_query` after base_url(), with the token, the
  // request limit and the reply cap.
  core::net::HttpRequest request(std::string method, std::string_view path_and_query,
                                 Bearer bearer = Bearer::sent) const;
  // The parsed answer of a 2xx status. Errors: the client's text, "HTTP
  // <status> <reason> for <url>", or "invalid JSON from <url>: <reason>".
  void send_json(core::net::HttpRequest request, JsonDone done) const;
  // For callers that read answers by rules of their own.
  const core::net::HttpClient& http() const { return client_; }

  // "https://<host>:<port>".
  const std::string& base_url() const { return base_url_; }
  // "<host>:<port>".
  const std::string& host_port() const { return host_port_; }
  const std::string& token() const { return token_; }

 private:
  HubClient(core::net::HttpClient client, std::string host_port, std::string token, Limits limits)
      : client_(std::move(client)),
        base_url_("https://" + host_port),
        host_port_(std::move(host_port)),
        token_(std::move(token)),
        limits_(limits) {}

  core::net::HttpRequest health_request(Bearer bearer) const;
  void send_answer(core::net::HttpRequest request, AnswerDone done) const;

  core::net::HttpClient client_;
  std::string base_url_;
  std::string host_port_;
  std::string token_;
  Limits limits_;
};

}  // namespace core::hub
