#include "sidecar-kit/tls.hpp"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/crypto/random.hpp"
#include "core/tls/local_network.hpp"
#include "core/tls/self_signed.hpp"
#include "sidecar-kit/config.hpp"

namespace sidecar_kit::tls {
namespace {

using core::json::Json;

constexpr const char* kNote = "Use certificate pinning. Disable hostname validation. Store token in Keychain.";

// Exists when its metadata can be read, following symbolic links.
bool on_disk(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void print(const Environment& env, std::string_view line) {
  if (env.print_line) return env.print_line(line);
  std::cout << line << '\n' << std::flush;
}

void print_error(const Environment& env, std::string_view line) {
  if (env.print_error_line) return env.print_error_line(line);
  std::cerr << line << '\n' << std::flush;
}

std::optional<std::string> lan_ip(const Environment& env) { return env.lan_ip ? env.lan_ip() : std::nullopt; }

bool is_ip_address(const std::string& text) {
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string shown(const fs::path& path) { return core::utf8_lossy(path.native()); }

// One text for the callers to print or answer: what failed and the system's words.
std::unexpected<core::Error> failed(const std::string& what, const core::Error& cause) {
  return core::fail(what + ": " + cause.root_message());
}

// The length of the Unicode white-space character that `text` starts with
// (`from_end`: ends with), 0 when it does not.
std::size_t space_length(std::string_view text, bool from_end) {
  static constexpr std::string_view kSpaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view space : kSpaces)
    if (from_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = space_length(text, false)) text.remove_prefix(n);
  while (std::size_t n = space_length(text, true)) text.remove_suffix(n);
  return text;
}

// Line feeds become the two characters backslash and n: the record carries
// the certificate on one line, and readers turn the pairs back.
std::string escaped_pem(std::string_view pem) {
  std::string out;
  out.reserve(pem.size() + pem.size() / 32);
  for (char c : pem) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

core::Status write_record(const Profile& profile, std::string_view cert_pem, const std::string& token,
                          const Environment& env) {
  const Json record = {
      {"app", profile.display_name},
      {"cert_pem", escaped_pem(cert_pem)},
      {"host", lan_ip(env).value_or("127.0.0.1")},
      {"note", kNote},
      {"ports", {{"api", config::get_port(profile)}}},
      {"schema_version", 1},
      {"token", token},
  };
  return write_secret(client_config_path(profile), core::json::pretty(record));
}

core::Status make_private_dir(const fs::path& dir) {
  if (auto made = core::files::create_dirs(dir); !made) return failed("create " + shown(dir), made.error());
  // Set again at every generation: the directory holds the key and the token.
  if (::chmod(dir.c_str(), 0700) != 0) return core::fail("set the mode of " + shown(dir) + ": " + std::strerror(errno));
  return {};
}

}  // namespace

fs::path tls_dir(const Profile& profile) {
  // Without a place for application data the home directory serves, else the working directory.
  const fs::path base = core::paths::app_support_dir().value_or(core::paths::home_dir().value_or("."));
  return base / profile.tls_app_dir / "tls";
}

fs::path cert_path(const Profile& profile) { return tls_dir(profile) / "server.crt"; }
fs::path key_path(const Profile& profile) { return tls_dir(profile) / "server.key"; }
fs::path token_path(const Profile& profile) { return tls_dir(profile) / "token"; }
fs::path client_config_path(const Profile& profile) { return tls_dir(profile) / "client_config.json"; }

std::string get_cert_path(const Profile& profile) { return shown(cert_path(profile)); }
std::string get_client_config_path(const Profile& profile) { return shown(client_config_path(profile)); }

std::string get_token(const Profile& profile) {
  auto text = core::files::read_file(token_path(profile));
  if (!text || !core::valid_utf8(*text)) return {};
  return std::string(trim_unicode_space(*text));
}

core::Status write_secret(const fs::path& path, std::string_view bytes) {
  if (auto written = core::files::write_secret_file(path, bytes); !written)
    return failed("write " + shown(path), written.error());
  return {};
}

std::optional<std::string> detect_lan_ip() { return core::tls::local_ip(); }

core::Status generate_credentials(const Profile& profile, const Environment& env) {
  const fs::path dir = tls_dir(profile);
  if (auto made = make_private_dir(dir); !made) return made;

  core::tls::CertificateRequest request{
      .subject_alt_names = {"localhost", "127.0.0.1"},
      .common_name = profile.common_name,
      .not_before = "20250101000000Z",
      .not_after = "20350101000000Z",
  };
  if (auto ip = lan_ip(env); ip && is_ip_address(*ip)) {
    request.subject_alt_names.push_back(*ip);
    print(env, "[tls] including LAN IP " + *ip + " in cert SANs");
  }
  auto identity = core::tls::generate_self_signed(request);
  if (!identity) return core::fail(identity.error().chain());
  if (auto w = write_secret(cert_path(profile), identity->cert_pem); !w) return w;
  if (auto w = write_secret(key_path(profile), identity->key_pem); !w) return w;
  auto token = core::crypto::new_token();
  if (!token) return failed("new token", token.error());
  if (auto w = write_secret(token_path(profile), *token); !w) return w;
  if (auto w = write_record(profile, identity->cert_pem, *token, env); !w) return w;
  print(env, "[tls] credentials generated at " + shown(dir));
  return {};
}

core::Status write_client_config(const Profile& profile, const Environment& env) {
  auto cert = core::files::read_file(cert_path(profile));
  if (!cert || cert->empty()) return core::fail("no certificate at " + get_cert_path(profile));
  const std::string token = get_token(profile);
  if (token.empty()) return core::fail("no token at " + shown(token_path(profile)));
  return write_record(profile, *cert, token, env);
}

IdentityAction ensure_identity(const Profile& profile, const Environment& env) {
  const bool present = on_disk(cert_path(profile)) && on_disk(key_path(profile)) && on_disk(token_path(profile));
  if (present) {
    auto cert = core::files::read_file(cert_path(profile));
    auto key = core::files::read_file(key_path(profile));
    if (cert && key && core::tls::key_matches_certificate(*cert, *key)) {
      print(env, "[tls] credentials already present, skipping generation");
      if (on_disk(client_config_path(profile))) return IdentityAction::kept;
      if (auto restored = write_client_config(profile, env); !restored) {
        print_error(env, "[tls] credential generation error: " + restored.error().message());
        return IdentityAction::failed;
      }
      print(env, "[tls] client config restored at " + get_client_config_path(profile));
      return IdentityAction::restored_client_config;
    }
    print(env, "[tls] server.key does not belong to server.crt");
  }
  print(env, "[tls] generating new credentials\xE2\x80\xA6");
  if (auto made = generate_credentials(profile, env); !made) {
    print_error(env, "[tls] credential generation error: " + made.error().message());
    return IdentityAction::failed;
  }
  return IdentityAction::generated;
}

}  // namespace sidecar_kit::tls
