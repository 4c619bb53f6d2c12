#pragma once
// The memory server's two outside links, each a host, a certificate file
// and a token in config.json: the events hub and Graphwick. Saving or
// clearing one restarts the server, which learns its links only when it
// starts; the probes read the settings anew each time.

#include <functional>
#include <string>

#include "core/base/error.hpp"

namespace neurovel::links {

enum class Link { pellmoor, graphwick };

using Restart = std::function<core::Status()>;

// Stores host and certificate path as given and the token when not empty
// (the page sends an empty one to keep the stored token), then restarts.
// A hub host with a blank certificate path needs the hub's own certificate
// in its client_config.json, or the save is refused before anything is
// written. Errors: core::hub::check_manual_link()'s, the write's text (no
// restart), then the restart's.
core::Status save(Link link, const Restart& restart, const std::string& host, const std::string& cert_path,
                  const std::string& token);

// Removes the link's three keys, keeping every other, then restarts.
core::Status clear(Link link, const Restart& restart);

// GET https://<host>:4001/health within 3 s, no token, the hub's
// certificate pinned (its host name not checked: the hub is reached by
// whatever address is given): the sidecar kit's health test under
// Neurovel's profile. The stored host with the stored certificate file, or
// the hub's own when no path is stored; else the hub's own file. False when
// there is no hub, when the certificate cannot be read or is needed and not
// there, or on any failure.
bool check_pellmoor_health();

// GET <graphwick_host without trailing "/">/health within 3 s, no token,
// trusting the stored certificate file beside the system's roots, host name
// checked. False without a host, with an unreadable certificate file (then
// nothing is sent), or on any failure.
bool check_graphwick_health();

}  // namespace neurovel::links
