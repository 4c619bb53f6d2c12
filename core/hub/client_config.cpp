/*
 * Finds, reads and interprets the hub's client configuration, and picks the certificate for a link
 * entered by hand. The path leads to a bounded file read, then to one strict JSON parse, whose
 * result is taken either leniently, member by member, or as a complete record. Detection uses the
 * lenient reading and turns any failure into "no hub"; the manual-link functions build on
 * detection when no certificate path is given. Nothing is cached, so each call sees the file as it
 * is then.
 */
#include "core/hub/client_config.hpp"

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"
#include "core/base/json_reader.hpp"
#include "core/base/paths.hpp"
#include "core/base/trim.hpp"
#include "core/base/utf8.hpp"

namespace core::hub {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// Far above any certificate chain, or client configuration holding one,
// that a hub could have.
constexpr std::size_t kCertificateLimit = std::size_t{1} << 20;

// A missing member and one of another type look the same to the caller: both give none.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads a non-negative integer and keeps its low 16 bits, so 70000 gives 4464 (70000 - 65536).
// Negative numbers, fractions and strings give none.
std::optional<std::uint16_t> port_member(const Json& ports, const char* key) {
  auto it = ports.find(key);
  if (it == ports.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<std::uint16_t>(it->get<std::uint64_t>());
  // A non-negative integer may also be stored as signed, so it is accepted here after a check of
  // its sign.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint16_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// The record as a client that needs all of it reads it. The names are those
// its messages give ("expected struct HubConfig").
struct CompletePorts {
  std::uint16_t api = 0;
  // The schema is built on the first call and shared afterwards; the returned reference stays
  // valid because the object is static.
  static const core::json::RecordSchema<CompletePorts>& schema() {
    static const core::json::RecordSchema<CompletePorts> s("HubPorts",
                                                           {core::json::field("api", &CompletePorts::api)});
    return s;
  }
};

// The members are plain values, not optionals, since this reading has no notion of a part left
// out. Each field name here must match the key in the file.
struct CompleteConfig {
  std::string host;
  CompletePorts ports;
  std::string token;
  std::string cert_pem;
  static const core::json::RecordSchema<CompleteConfig>& schema() {
    using core::json::field;
    static const core::json::RecordSchema<CompleteConfig> s(
        "HubConfig", {field("host", &CompleteConfig::host), field("ports", &CompleteConfig::ports),
                      field("token", &CompleteConfig::token), field("cert_pem", &CompleteConfig::cert_pem)});
    return s;
  }
};

// Moves the checked record into the common result type. `otlp_port` stays empty even when the file
// names one, because the record does not read it.
Result<ClientConfig> complete_config(const core::json::Node& node) {
  auto read = core::json::read_as<CompleteConfig>(node);
  if (!read) return std::unexpected(std::move(read.error()));
  return ClientConfig{.host = std::move(read->host),
                      .token = std::move(read->token),
                      .cert_pem = std::move(read->cert_pem),
                      .api_port = read->ports.api,
                      .otlp_port = std::nullopt};
}

}  // namespace

std::optional<fs::path> client_config_path() {
  auto support = core::paths::app_support_dir();
  if (!support) return std::nullopt;
  return *support / kClientConfigFile;
}

std::string client_config_dir_text() {
  // Without a data directory an empty path stands in, which leaves the relative directory to be
  // shown instead of an error. parent_path() drops the file name along with its slash, so the
  // slash is added back below.
  const fs::path dir = (core::paths::app_support_dir().value_or(fs::path()) / kClientConfigFile).parent_path();
  return core::paths::shown(dir) + "/";
}

std::string client_config_text() {
  return core::paths::shown(core::paths::app_support_dir().value_or(fs::path()) / kClientConfigFile);
}

Result<ClientConfig> parse_client_config(std::string_view text, Reading reading) {
  // Both readings share this parse, so text that is not valid JSON is an error in the lenient one
  // too.
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(std::move(node.error()));
  if (reading == Reading::complete) return complete_config(*node);
  const Json doc = core::json::to_json(*node);
  ClientConfig config;
  // Valid JSON of another kind, such as an array, gives a configuration with no members, not an
  // error.
  if (!doc.is_object()) return config;
  config.host = text_member(doc, "host");
  config.token = text_member(doc, "token");
  config.cert_pem = text_member(doc, "cert_pem");
  if (auto ports = doc.find("ports"); ports != doc.end() && ports->is_object()) {
    config.api_port = port_member(*ports, "api");
    config.otlp_port = port_member(*ports, "otlp");
  }
  return config;
}

Result<ClientConfig> read_client_config(const fs::path& path, Reading reading) {
  // Read as the certificate is: a named pipe there must not hold up every
  // client that looks for the hub.
  auto text = core::files::read_regular_file(path, kCertificateLimit);
  const std::string missing = "Pellmoor config not found at " + path.string() + ": ";
  if (!text) return fail(missing + text.error().root_message());
  // An absent file arrives as a successful read without text, so the system's wording for it is
  // supplied here.
  if (!*text) return fail(missing + std::strerror(ENOENT));
  return parse_client_config(**text, reading);
}

std::optional<ClientConfig> detect_hub() {
  auto path = client_config_path();
  if (!path) return std::nullopt;
  auto config = read_client_config(*path);
  // The ports are not required: a caller that needs one must check it itself.
  if (!config || !config->host || !config->cert_pem || !config->token) return std::nullopt;
  return std::move(*config);
}

Result<std::string> hub_own_certificate() {
  // detect_hub() returns only configurations that hold a certificate, so the optional can be
  // dereferenced without another check.
  if (auto hub = detect_hub()) return std::move(*hub->cert_pem);
  return fail("Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it "
              "writes client_config.json in " + client_config_dir_text());
}

bool blank_path(std::string_view cert_path) { return core::trim_ascii_space(cert_path).empty(); }

Status check_manual_link(std::string_view host, std::string_view cert_path) {
  if (host.empty() || !blank_path(cert_path)) return {};
  // Only the success of the lookup matters here and the text is dropped; manual_link_certificate()
  // reads it again when the link is used.
  auto own = hub_own_certificate();
  if (!own) return std::unexpected(std::move(own.error()));
  return {};
}

Result<std::string> manual_link_certificate(std::string_view cert_path) {
  if (blank_path(cert_path)) return hub_own_certificate();
  // The path is used as typed, with any surrounding blanks; trimming serves only the test for a
  // blank one.
  const std::string path(cert_path);
  // Only a regular file of certificate size: a named pipe or a device at
  // the path would hold up the health check and the event reads for good.
  auto text = core::files::read_regular_file(path, kCertificateLimit);
  if (!text) return fail("cannot read Pellmoor certificate at " + path + ": " + text.error().root_message());
  // As in read_client_config(), a read that succeeds without text means that there is no such
  // file.
  if (!*text) return fail("cannot read Pellmoor certificate at " + path + ": " + std::strerror(ENOENT));
  return std::move(**text);
}

}  // namespace core::hub
