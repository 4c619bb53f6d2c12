/*
 * Returns a directory's certificate, key and token, either all read from disk or all newly made.
 * The directories come first, then the look for the three files; if one is missing, the other two
 * are replaced as well. Key, certificate and token are all generated before the first write, so a
 * failed generation leaves the files already there untouched.
 */
#include "core/tls/identity_files.hpp"

#include <sys/stat.h>

#include "core/base/files.hpp"
#include "core/crypto/random.hpp"
#include "core/tls/self_signed.hpp"

namespace core::tls {
namespace {

namespace fs = std::filesystem;

// Exists when its metadata can be read, following symbolic links.
bool file_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto begin = s.find_first_not_of(space);
  // Text of white space alone ends here; substr would throw on npos. For " ab\n" begin is 1 and
  // the last kept index 2, so the length is 2.
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin, s.find_last_not_of(space) - begin + 1));
}

Status create_dirs(const fs::path& dir) {
  const std::string what = "failed to create tls directory";
  // The parent goes first, since `dir` is made inside it.
  for (const fs::path& d : {dir.parent_path(), dir})
    if (auto made = files::create_private_dir(d); !made) return std::unexpected(made.error().context(what));
  return {};
}

Result<IdentityFiles> read_identity(const fs::path& cert, const fs::path& key, const fs::path& token) {
  auto cert_pem = with_context(files::read_file(cert), "read cert");
  if (!cert_pem) return std::unexpected(cert_pem.error());
  auto key_pem = with_context(files::read_file(key), "read key");
  if (!key_pem) return std::unexpected(key_pem.error());
  auto kept = read_trimmed(token, "read token");
  if (!kept) return std::unexpected(kept.error());
  return IdentityFiles{std::move(*cert_pem), std::move(*key_pem), std::move(*kept), false};
}

}  // namespace

Result<std::string> read_trimmed(const fs::path& path, std::string context) {
  auto text = with_context(files::read_file(path), std::move(context));
  if (!text) return text;
  return trim(*text);
}

Result<IdentityFiles> load_or_create_identity(const fs::path& dir,
                                              const std::function<std::vector<std::string>()>& subject_alt_names) {
  if (auto made = create_dirs(dir); !made) return std::unexpected(made.error());
  const fs::path cert = dir / "server.crt", key = dir / "server.key", token = dir / "token";
  if (file_exists(cert) && file_exists(key) && file_exists(token)) return read_identity(cert, key, token);

  // The names are asked for only when a certificate is made. An empty function means no names;
  // calling it would throw.
  auto identity = generate_self_signed(subject_alt_names ? subject_alt_names() : std::vector<std::string>{});
  if (!identity) return std::unexpected(identity.error().context("certificate generation failed"));
  auto fresh = with_context(crypto::new_token(), "new token");
  if (!fresh) return std::unexpected(fresh.error());
  // The pairs hold pointers, so the secrets are not copied for the loop, and the moves into the
  // result must stay after it.
  for (const auto& [path, content] : {std::pair{&cert, &identity->cert_pem}, {&key, &identity->key_pem},
                                      {&token, &*fresh}})
    if (auto w = files::write_secret_file(*path, *content); !w) return std::unexpected(w.error());
  return IdentityFiles{std::move(identity->cert_pem), std::move(identity->key_pem), std::move(*fresh), true};
}

}  // namespace core::tls
