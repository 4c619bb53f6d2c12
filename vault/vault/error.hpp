#pragma once
// The error of every vault operation; its display text is what commands and
// sockets pass on unchanged.

#include <expected>
#include <string>
#include <utility>

#include "core/base/error.hpp"

namespace lockmere {

class VaultError {
 public:
  enum class Kind { Locked, NotFound, AlreadyExists, Encryption, Database, Serialization, Io, KeyDerivation, PermissionDenied };

  VaultError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  static VaultError locked() { return {Kind::Locked}; }
  static VaultError not_found(std::string what) { return {Kind::NotFound, std::move(what)}; }
  static VaultError already_exists(std::string name) { return {Kind::AlreadyExists, std::move(name)}; }
  static VaultError encryption(std::string text) { return {Kind::Encryption, std::move(text)}; }
  static VaultError serialization(std::string text) { return {Kind::Serialization, std::move(text)}; }
  static VaultError key_derivation(std::string text) { return {Kind::KeyDerivation, std::move(text)}; }
  static VaultError permission_denied(std::string text) { return {Kind::PermissionDenied, std::move(text)}; }
  // SQLite's message, or the system's message, taken from the innermost cause.
  static VaultError database(const core::Error& e);
  static VaultError io(const core::Error& e);

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // "Vault is locked", "Not found: <id>", "IO error: <text>", ...
  std::string display() const;
  core::Error to_error() const { return core::Error(display()); }

 private:
  Kind kind_;
  std::string detail_;
};

template <class T>
using VaultResult = std::expected<T, VaultError>;
using VaultStatus = std::expected<void, VaultError>;

inline std::unexpected<VaultError> vault_fail(VaultError e) { return std::unexpected(std::move(e)); }

}  // namespace lockmere
