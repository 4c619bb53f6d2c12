#pragma once
// A server's TLS identity kept in one private directory as three secret
// files: server.crt, server.key and token. They are made together and read
// together, so a certificate never meets a token of another generation.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace core::tls {

struct IdentityFiles {
  std::string cert_pem;  // as generated or as read, byte for byte
  std::string key_pem;   // PKCS #8
  std::string token;     // 32 lowercase hex digits when made here; trimmed when read
  bool created = false;  // this call made the three files
};

// Creates `dir` and its parent as private directories ("failed to create tls
// directory"). When the three files exist, reads them ("read cert", "read
// key", "read token"); when any one is missing, makes a new key, a
// certificate naming `subject_alt_names()` and a new token, and writes all
// three, mode 0600 from their first byte ("write <path>"). Callers that may
// race on one directory take turns themselves.
Result<IdentityFiles> load_or_create_identity(const std::filesystem::path& dir,
                                              const std::function<std::vector<std::string>()>& subject_alt_names);

// A file's text without the white space around it; `context` names a failed read.
Result<std::string> read_trimmed(const std::filesystem::path& path, std::string context);

}  // namespace core::tls
