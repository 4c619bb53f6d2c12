#pragma once
// What this machine is called and where it sits on the local network, for the
// names a self-signed certificate should carry.

#include <functional>
#include <optional>
#include <string>

namespace core::tls {

// One of the lookups below, or a test's stand-in for it.
using AddressLookup = std::function<std::optional<std::string>()>;

// The host's name on the local network: the first label of the host name
// followed by ".local" ("studio.example.org" gives "studio.local"); none when
// the host name cannot be read or is empty.
std::optional<std::string> local_mdns_hostname();

// The IPv4 address of the interface that the default route leaves through;
// none without such a route or a source address on it, and none when it is
// only 127.0.0.1.
std::optional<std::string> local_ip();

}  // namespace core::tls
