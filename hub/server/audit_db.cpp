/*
 * Stores audit records in an SQLite file with sealed payloads and reads them back in clear. An
 * appended payload goes from compact JSON through AES-GCM and base64 into a text column; reading
 * takes the same steps backwards. Both directions use one key, derived when the store is opened,
 * and one connection, which the mutex guards.
 */
#include "hub/server/audit_db.hpp"

#include <string>

#include "core/base/base64.hpp"
#include "core/base/utf8.hpp"
#include "core/crypto/sha256.hpp"
#include "core/sqlite/store.hpp"

namespace pellmoor::server {
namespace {

using core::Result;
using core::json::Json;

// Runs at every open, hence IF NOT EXISTS. AUTOINCREMENT keeps SQLite from handing out an id again
// after its row is gone.
constexpr std::string_view kAuditSchema = R"sql(
CREATE TABLE IF NOT EXISTS audit_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_app TEXT NOT NULL,
  session_id TEXT NOT NULL DEFAULT '',
  event_type TEXT NOT NULL,
  payload_enc TEXT NOT NULL,
  timestamp INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS audit_events_ts ON audit_events (timestamp DESC);
)sql";

// Must itself be valid JSON, since recent() parses it like a decrypted payload.
constexpr std::string_view kUndecryptable = R"({"error":"decryption failed"})";

// The plaintext of a stored payload, or the placeholder when it does not open.
std::string open_payload(const core::crypto::AesKey& key, std::string_view payload_enc) {
  const auto sealed = core::base64::decode(payload_enc);
  if (!sealed) return std::string(kUndecryptable);
  auto plain = core::crypto::aes_gcm_open(key, *sealed);
  // The authentication check fails under another key or for altered bytes. The text must also be
  // UTF-8 because it goes on to the JSON parser.
  if (!plain || !core::valid_utf8(*plain)) return std::string(kUndecryptable);
  return std::move(*plain);
}

}  // namespace

// Opening does not test the key against existing rows: with a changed token it still succeeds, and
// the older payloads then read as the placeholder.
Result<std::shared_ptr<AuditStore>> AuditStore::open(const std::filesystem::path& data_dir,
                                                     std::string_view audit_token) {
  auto db = core::sqlite::open_store({
      .path = data_dir / "audit.db",
      .schema = kAuditSchema,
      .open_failure = "open audit.db",
      .setup_failure = "audit schema",
  });
  if (!db) return std::unexpected(db.error());
  return std::shared_ptr<AuditStore>(new AuditStore(std::move(*db), core::crypto::sha256(audit_token)));
}

Result<std::int64_t> AuditStore::append(std::string_view source_app, std::string_view session_id,
                                        std::string_view event_type, const Json& payload, std::int64_t timestamp) {
  // Sealing needs only the constant key, so it runs before the lock is taken and does not hold up
  // other callers.
  auto sealed = core::crypto::aes_gcm_seal(key_, core::json::compact(payload));
  if (!sealed) return core::fail("encrypt: " + sealed.error().message(), std::move(sealed.error()));
  const auto payload_enc = core::base64::encode(*sealed);

  // Held until the row id is read: last_insert_rowid belongs to the connection, and another append
  // in between would make this one return the wrong id.
  std::lock_guard lock(mutex_);
  auto inserted = db_.run(
      "INSERT INTO audit_events (source_app, session_id, event_type, payload_enc, timestamp) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      source_app, session_id, event_type, payload_enc, timestamp);
  if (!inserted) return core::fail("insert audit event", std::move(inserted.error()));
  return db_.last_insert_rowid();
}

Result<std::vector<Json>> AuditStore::recent(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  // The id breaks ties: of records 8 and 9 with equal timestamps, 9 comes first.
  auto stmt = db_.prepare(
      "SELECT id, source_app, session_id, event_type, payload_enc, timestamp FROM audit_events "
      "ORDER BY timestamp DESC, id DESC LIMIT ?1");
  if (!stmt) return core::fail("prepare audit recent", std::move(stmt.error()));
  if (auto bound = stmt->bind_int64(1, limit); !bound) return core::fail("query audit events", std::move(bound.error()));
  auto records = stmt->collect([&](const core::sqlite::Statement& s) -> Result<Json> {
    // Row hands out columns in the order of the SELECT, so payload_enc has to be read before
    // timestamp; swapping the two lines would mix them up.
    core::sqlite::Row row(s);
    Json record = Json::object();
    record["id"] = row.int64();
    record["source_app"] = row.text();
    record["session_id"] = row.text();
    record["event_type"] = row.text();
    const auto payload_enc = row.text();
    record["timestamp"] = row.int64();
    // A payload that decrypts but is not JSON becomes null, so it does not fail the whole read.
    record["payload"] = core::json::try_parse(open_payload(key_, payload_enc)).value_or(Json(nullptr));
    return row.finish(std::move(record));
  });
  return core::with_context(std::move(records), "read audit row");
}

}  // namespace pellmoor::server
