#pragma once
// The audit trail: audit.db, append-only, each payload sealed with AES-256-GCM
// under a key derived from the audit token. The other columns stay in clear so
// rows can be ordered without the key.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/crypto/aes_gcm.hpp"
#include "core/sqlite/database.hpp"

namespace pellmoor::server {

class AuditStore {
 public:
  // Opens or creates `data_dir`/audit.db (mode 0600); the key is SHA-256 of the token's text.
  static core::Result<std::shared_ptr<AuditStore>> open(const std::filesystem::path& data_dir,
                                                        std::string_view audit_token);

  // Returns the new record's id.
  core::Result<std::int64_t> append(std::string_view source_app, std::string_view session_id,
                                    std::string_view event_type, const core::json::Json& payload,
                                    std::int64_t timestamp);

  // At most `limit` records, newest first (a negative limit means all), as objects with
  // event_type, id, payload, session_id, source_app and timestamp. A payload that does
  // not open under the current key reads as {"error":"decryption failed"}.
  core::Result<std::vector<core::json::Json>> recent(std::int64_t limit);

 private:
  AuditStore(core::sqlite::Database db, const core::crypto::AesKey& key) : db_(std::move(db)), key_(key) {}

  std::mutex mutex_;
  core::sqlite::Database db_;
  const core::crypto::AesKey key_;
};

}  // namespace pellmoor::server
