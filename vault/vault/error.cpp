/*
 * Turns errors from the layers below into vault errors, and vault errors into display text. The
 * database and io factories keep only the message at the end of the cause chain, dropping the
 * context wrapped around it, and display puts the kind in front.
 */
#include "vault/vault/error.hpp"

namespace lockmere {
namespace {

// The reference points into the chain of e, so both callers copy it while e still lives.
const std::string& root_message(const core::Error& e) {
  const core::Error* at = &e;
  while (at->cause()) at = at->cause();
  return at->message();
}

}  // namespace

VaultError VaultError::database(const core::Error& e) { return {Kind::Database, root_message(e)}; }
VaultError VaultError::io(const core::Error& e) { return {Kind::Io, root_message(e)}; }

std::string VaultError::display() const {
  switch (kind_) {
    case Kind::Locked: return "Vault is locked";
    case Kind::NotFound: return "Not found: " + detail_;
    case Kind::AlreadyExists: return "Already exists: " + detail_;
    case Kind::Encryption: return "Encryption error: " + detail_;
    case Kind::Database: return "Database error: " + detail_;
    case Kind::Serialization: return "Serialization error: " + detail_;
    case Kind::Io: return "IO error: " + detail_;
    case Kind::KeyDerivation: return "Key derivation error: " + detail_;
    case Kind::PermissionDenied: return "Permission denied: " + detail_;
  }
  return detail_;
}

}  // namespace lockmere
