#pragma once
// The vault's records: what a secret is (metadata and payload), projects and
// audit entries, with their text and JSON forms.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace lockmere {

enum class SecretKind { Password, ApiKey, SshKey, Certificate, EnvFile, Generic };

std::string_view to_text(SecretKind kind);
// Exact text forms only; anything else fails with "Unknown kind: " and the text.
core::Result<SecretKind> kind_from_text(std::string_view text);
// A command argument: a JSON string naming a kind, else the reader's
// unknown-variant error naming the six accepted forms.
core::Result<SecretKind> kind_from_json(const core::json::Json& value);

enum class SecretOrigin { human, claude, shared };

std::string_view to_text(SecretOrigin origin);
// "claude" and "shared" exactly; every other text is human.
SecretOrigin origin_from_text(std::string_view text);

struct SecretMetadata {
  std::string id;
  std::string name;
  SecretKind kind = SecretKind::Generic;
  std::vector<std::string> tags;
  bool ai_accessible = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> last_accessed;
  std::optional<std::int64_t> expires_at;
  std::string notes;
  std::optional<std::string> icon;
  SecretOrigin origin = SecretOrigin::human;
};

using FieldMap = std::map<std::string, std::string>;

struct SecretPayload {
  FieldMap fields;
};

struct Project {
  std::string id;
  std::string name;
  std::optional<std::string> path;
  std::string color;
  std::int64_t created_at = 0;
};

struct AuditEntry {
  std::int64_t id = 0;
  std::optional<std::string> secret_id;
  std::string secret_name;
  std::string action;
  std::string caller;
  std::optional<std::string> agent_id;
  std::int64_t timestamp = 0;
};

// Every field is written, absent options as null, keys in field order.
core::json::OrderedJson to_json(const SecretMetadata& m);
core::json::OrderedJson to_json(const Project& p);
core::json::OrderedJson to_json(const AuditEntry& e);
core::json::OrderedJson to_json(const SecretPayload& p);

// {"fields": {name: value, ...}}; a missing `fields`, a non-object or a
// non-string value is an error with the reader's text.
core::Result<SecretPayload> payload_from_json(const core::json::Json& value);

}  // namespace lockmere
