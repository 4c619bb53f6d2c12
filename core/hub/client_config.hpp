#pragma once
// Where the suite finds its hub. The hub writes its client configuration
// (host, ports, certificate, token) for every client of the suite; a link the
// user enters by hand names a host, a token and a certificate file, and a
// blank certificate path takes the hub's own certificate from that file,
// since nothing else can vouch for the hub's self-signed one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::hub {

// The hub's client configuration, relative to the per-user data directory.
inline constexpr std::string_view kClientConfigFile = "pellmoor/tls/client_config.json";

// <per-user data directory>/pellmoor/tls/client_config.json; none when
// there is no such directory.
std::optional<std::filesystem::path> client_config_path();

// The directory that holds it as the suite's texts name it,
// "~/.local/share/pellmoor/tls/" (the home directory shortened to "~").
std::string client_config_dir_text();
// The file itself, named the same way: what a page shows where it says a
// blank certificate path takes the hub's own certificate.
std::string client_config_text();

// What the configuration names. A member is present only when the file holds
// it with its type: host, token and certificate as JSON strings, ports (under
// `ports`) as non-negative integers, cut to their low 16 bits as the hub's
// readers do. A value that is not an object names nothing.
struct ClientConfig {
  std::optional<std::string> host;
  std::optional<std::string> token;
  std::optional<std::string> cert_pem;
  std::optional<std::uint16_t> api_port;
  std::optional<std::uint16_t> otlp_port;
};

// How a configuration is read. `lenient` as above. `complete`, for a client
// that has no use for a part of one: host, `ports.api`, token and certificate
// must each be there once with its type, the port within 0-65535, or the
// whole record is refused; other keys, `ports.otlp` among them, are skipped.
enum class Reading { lenient, complete };

// Errors: the JSON reader's message; read `complete`, also the record
// reader's ("missing field `token` at line 1 column 60", "duplicate field
// `host` at line 1 column 17", "ports: invalid value: integer `70000`,
// expected u16 at line 1 column 37").
Result<ClientConfig> parse_client_config(std::string_view text, Reading reading = Reading::lenient);

// Only a regular file of at most 1 MiB is read, and the read never waits.
// Errors: "Pellmoor config not found at <path>: <system's text>" (also "Is
// a named pipe, not a regular file"), or parse_client_config()'s.
Result<ClientConfig> read_client_config(const std::filesystem::path& path, Reading reading = Reading::lenient);

// The hub's current configuration when it names a host, a certificate and a
// token; none otherwise (no file, not JSON, a member missing).
std::optional<ClientConfig> detect_hub();

// The certificate of the hub's own configuration, for a link entered by hand
// without a certificate path. Error, when there is none: "Pellmoor
// certificate needed: give the path of the hub's certificate, or start the
// hub so that it writes client_config.json in <dir>".
Result<std::string> hub_own_certificate();

// A certificate path of nothing but white space names no file.
bool blank_path(std::string_view cert_path);

// Whether a link entered by hand can be saved: a host with a blank
// certificate path needs the hub's own certificate, since nothing else
// vouches for the hub. No host (the link switched off) needs nothing.
// Errors: hub_own_certificate()'s.
Status check_manual_link(std::string_view host, std::string_view cert_path);

// The certificate of a link entered by hand: the text of the file at
// `cert_path`, or, when the path is blank, hub_own_certificate(). Only a
// regular file of at most 1 MiB is read, and the read never waits. Errors:
// "cannot read Pellmoor certificate at <path>: <system's text>" (also "Is a
// named pipe, not a regular file", "File too large: over 1048576 bytes"),
// or hub_own_certificate()'s.
Result<std::string> manual_link_certificate(std::string_view cert_path);

}  // namespace core::hub
