#pragma once
// The app's link to the events hub: the rule that picks it (a stored host
// wins; else the hub's own client_config.json), its HTTPS client, and the
// bodies of the five hub commands. Nothing is kept in memory: every call
// resolves the link again, so a saved, cleared or re-imported link applies
// to the next command at once. The server learns the link only when it
// starts, so the commands that change it end with a restart.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/hub/hub_client.hpp"
#include "sidecar-kit/profile.hpp"

namespace sidecar_kit::hub_link {

// The hub's events port; the ports of its client configuration are not read.
inline constexpr std::uint16_t kEventsPort = core::hub::kEventsPort;

struct ResolvedLink {
  std::string host;
  std::string token;
  core::hub::HubClient client;  // https://<host>:4001, the profile's time limit
};

// The link in use and the suite's hub client, which pins the hub's
// certificate: the stored path's, or, with no path stored, the one in the
// hub's own client_config.json. Its replies may be as large as an event
// list's cap. Errors: "Pellmoor not configured" (no stored
// host and nothing detected, a stored host without a stored token, a
// detected host or token that is empty), those of
// core::hub::manual_link_certificate (an unreadable file; no path and no
// hub file to take the certificate from), "unusable Pellmoor certificate:
// <reason>".
core::Result<ResolvedLink> pellmoor_client(const Profile& profile);

// The first 8 characters and 24 bullets; 32 bullets for a shorter token.
std::string token_preview(std::string_view token);

// `HubLinkInfo`, members sorted: a stored host wins (`cert_path` and
// `token_preview` null when not stored); else the detected link with
// `cert_path` null and `auto_detected` true; else every text null and both
// flags false.
core::json::OrderedJson link_info(const Profile& profile);

// GET /health without a token; true for a 2xx answer within the time limit.
// The link as pellmoor_client() resolves it, but where the profile's health
// test needs no token, a stored host alone or any detected link will do.
bool check_pellmoor_health(const Profile& profile);

// GET /events/recent?source_app=<display name>&limit=<limit, 10 by default>
// with the token; the hub's JSON whatever its status. Errors: those of
// pellmoor_client() and json_answer().
core::Result<core::json::OrderedJson> get_hub_recent_events(const Profile& profile, std::optional<std::uint32_t> limit);

// Stops the companion server and starts it again; the error's text is what
// the command answers.
using Restart = std::function<core::Status()>;

// Each stops at its first failing step; what earlier steps wrote stays.
// Saving a host with a blank certificate path needs the hub's own
// certificate in its client_config.json; without it the save is refused
// with core::hub::hub_own_certificate()'s text, before anything is written.
core::Status save_pellmoor_config(const Profile& profile, const Restart& restart, const std::string& host,
                                  const std::string& cert_path, const std::string& token);
// Removes the three hub keys (an object only; any other value is written
// back as it is), writes the file, restarts.
core::Status clear_pellmoor_config(const Profile& profile, const Restart& restart);
// Copies the detected hub's certificate to the stored certificate path and
// stores the detected link; answers {host, cert_path, token_preview}.
// Nothing detected: "client_config.json not found at <hub's tls dir>/", the
// directory shortened with "~".
core::Result<core::json::OrderedJson> reimport_pellmoor_config(const Profile& profile, const Restart& restart);

}  // namespace sidecar_kit::hub_link
