#pragma once
// The vault's link to the hub's events API, on the suite's hub client
// (core/hub): registration as an agent, the vault's events, a health check,
// with the vault's log lines and interface events. Every call returns at
// once and its request runs in the background; a missing, slow or
// unreachable hub costs only log lines.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/token_preview.hpp"
#include "core/hub/hub_client.hpp"
#include "core/net/runtime.hpp"
#include "core/shell/events.hpp"

namespace lockmere::hub {

// The vault's own server certificate and bearer token, which registration
// hands to the hub; none until the vault has made them.
struct VaultIdentity {
  std::string cert_pem;
  std::string token;
};
using IdentitySource = std::function<std::optional<VaultIdentity>()>;

struct HubTimings {
  std::chrono::milliseconds register_delay{2000};
  std::chrono::milliseconds register_timeout{5000};
  std::chrono::milliseconds post_timeout{3000};
  std::chrono::milliseconds health_timeout{5000};
};

// The connections the link holds to the hub at once. Its requests are few
// and short; a hub that holds them open (or never stops answering) makes
// later ones wait for these instead of piling up connections.
inline constexpr std::size_t kHubConnections = 4;

// What every client of one run shares: where interface events go, the
// runtime that runs delayed work, the vault's identity and the time limits.
// `runtime` must outlive every client made with this context.
struct HubContext {
  std::shared_ptr<core::shell::EventEmitter> events;
  core::net::Runtime* runtime = nullptr;
  IdentitySource identity;
  HubTimings timings;
  const core::Clock* clock = &core::SystemClock::instance();
};

// Eight bullets for a token shorter than 8 characters, else its first eight
// characters and 24 bullets.
using core::token_preview;

class HubClient {
 public:
  // From the hub's current client configuration; nothing (with the reason
  // on standard error) when there is none, its token is empty, its
  // certificate cannot be pinned or the context has no runtime. Keeps a copy of the certificate beside
  // the vault's own identity.
  static std::optional<HubClient> connect(std::shared_ptr<const HubContext> context);

  // After the context's delay, posts the vault's agent record.
  void register_with_hub() const;
  // Posts one vault event ("lockmere.vault.locked", ...) with this payload.
  void post_event(std::string hook_event_type, core::json::Json payload) const;
  // GET /health without a token; `done` gets success on a 2xx answer, else
  // the client's error text or "HTTP <status line>". Runs on a client thread.
  void check_health(std::function<void(core::Status)> done) const;

  std::string token_preview() const { return hub::token_preview(hub_.token()); }
  const std::string& base_url() const { return hub_.base_url(); }
  const std::string& session_id() const { return session_id_; }

 private:
  HubClient(std::shared_ptr<const HubContext> context, core::hub::HubClient hub, std::string session_id)
      : context_(std::move(context)), hub_(std::move(hub)), session_id_(std::move(session_id)) {}

  void emit(std::string_view event) const;

  std::shared_ptr<const HubContext> context_;
  core::hub::HubClient hub_;
  std::string session_id_;
};

}  // namespace lockmere::hub
