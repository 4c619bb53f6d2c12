#pragma once
// How the canvas announces itself and its link changes to the hub: events
// from "Tessaly" in "canvas-session", and its registration as a suite
// application with its own endpoint's address, certificate and token. All
// fire and forget: the hub being down or refusing costs nothing.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/hub_link/hub_client.hpp"
#include "core/base/json.hpp"

namespace tessaly::hub {

inline constexpr std::string_view kSourceApp = "Tessaly";
inline constexpr std::string_view kSessionId = "canvas-session";

// The registration built from the canvas's own client configuration text:
// `app` alone when it is not JSON; members missing or mistyped take
// "localhost", 4000 and empty texts.
core::json::Json registration_body(std::string_view own_client_config);

// "tessaly.app.start" with the version, then the registration read from
// `own_client_config` (tls/client_config.json), even when the event failed.
void announce_start(std::shared_ptr<const HubClient> client, std::string version,
                    std::filesystem::path own_client_config);

void post_canvas_event(const HubClient& client, std::string_view type, core::json::Json payload);

}  // namespace tessaly::hub
