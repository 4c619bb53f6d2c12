/*
 * Runs the encrypted audit store against a real SQLite file in a temporary directory. Tests append
 * events and read them back through the store, while a second SQLite connection looks at or alters
 * the same rows underneath it. The path under test goes from a JSON payload to compact sorted
 * text, to AES-GCM under a key hashed from the token, to Base64 in the payload_enc column, and
 * back again. The other columns stay in clear text, so a payload that cannot be opened still
 * leaves a readable record. Limits, file modes and the wording of errors are checked as well.
 */
#include "hub/server/audit_db.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/crypto/sha256.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "core/testing/value_of.hpp"

namespace pellmoor::server {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::file_mode;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
const Json kPlaceholder = Json{{"error", "decryption failed"}};

using core::testing::value_of;

// What a program wrote to stdout, failing when it does not exit with 0.
std::string run(const std::vector<std::string>& argv) {
  auto done = core::testing::run_command(argv);
  if (done.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + done.out);
  return done.out;
}

class AuditStoreTest : public ::testing::Test {
 protected:
  fs::path db_path() const { return dir_.path() / "audit.db"; }
  std::shared_ptr<AuditStore> open(std::string_view token = kToken) {
    return value_of(AuditStore::open(dir_.path(), token));
  }
  // Runs SQL over its own connection, so a test can change rows while the store stays open. It
  // throws when the SQL fails, so a broken setup cannot pass for a result of the store.
  void raw_exec(std::string_view sql) const {
    auto db = value_of(core::sqlite::Database::open(db_path(), core::sqlite::OpenMode::read_write_create));
    if (auto done = db.exec(sql); !done) throw std::runtime_error(done.error().chain());
  }
  // Returns the Base64 text as it lies in the column, without decrypting it. An id with no row
  // throws rather than giving an empty string, which is itself a payload some cases store.
  std::string payload_enc(std::int64_t id) const {
    auto db = value_of(core::sqlite::Database::open(db_path(), core::sqlite::OpenMode::read_only));
    auto stmt = value_of(db.query("SELECT payload_enc FROM audit_events WHERE id = ?1", id));
    if (!value_of(stmt.step())) throw std::runtime_error("no row");
    return value_of(stmt.column_text(0));
  }

  core::testing::TempDir dir_;
};

// An outside implementation of AES-GCM opens what the store sealed, and the
// store opens what it sealed, both keyed with SHA-256 of the token's text.
TEST_F(AuditStoreTest, PayloadsMatchAnOutsideImplementation) {
  auto store = open();
  // The keys go in as b, a and the expected plaintext has them as a, b, so this also fixes that
  // the payload is sorted and compact before it is sealed.
  const auto id = value_of(store->append("canvas", "sess", "audit.terminal", Json::parse(R"({"b":1,"a":"é"})"), 10));

  const std::string script = R"py(
import base64, hashlib, os, sqlite3, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = AESGCM(hashlib.sha256(sys.argv[2].encode()).digest())
con = sqlite3.connect(sys.argv[1])
(enc,) = con.execute("SELECT payload_enc FROM audit_events WHERE id = ?", (int(sys.argv[3]),)).fetchone()
raw = base64.b64decode(enc, validate=True)
print(len(raw))
print(key.decrypt(raw[:12], raw[12:], None).decode())
nonce = os.urandom(12)
sealed = base64.b64encode(nonce + key.encrypt(nonce, b'{"from":"oracle"}', None)).decode()
con.execute("INSERT INTO audit_events (source_app, session_id, event_type, payload_enc, timestamp) "
            "VALUES ('oracle', '', 'audit.test', ?, 20)", (sealed,))
con.commit()
)py";
  const std::string plaintext = R"({"a":"é","b":1})";
  const auto out = run({"/usr/bin/python3", "-c", script, db_path().string(), std::string(kToken), std::to_string(id)});
  // The sealed size is nonce, ciphertext and tag: é takes two bytes, so the plaintext is 16 bytes
  // and the total is 12 + 16 + 16 = 44. A tag that did not match would raise in Python, and run()
  // would throw on the exit code.
  EXPECT_EQ(out, std::to_string(12 + plaintext.size() + 16) + "\n" + plaintext + "\n");

  // The row Python inserted has timestamp 20 against 10 for the store's own, so it comes first.
  const auto records = value_of(store->recent(10));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(core::json::compact(records[0]),
            R"({"event_type":"audit.test","id":2,"payload":{"from":"oracle"},"session_id":"","source_app":"oracle","timestamp":20})");
  EXPECT_EQ(core::json::compact(records[1]),
            R"({"event_type":"audit.terminal","id":1,"payload":{"a":"é","b":1},"session_id":"sess","source_app":"canvas","timestamp":10})");
}

TEST_F(AuditStoreTest, PayloadsThatDoNotOpenReadAsThePlaceholder) {
  auto store = open();
  const auto key = core::crypto::sha256(kToken);
  // Seals arbitrary bytes under the store's real key. Decryption then succeeds, and what fails is
  // the later step that reads the plaintext.
  auto sealed_b64 = [&](std::string_view plain) { return core::base64::encode(value_of(core::crypto::aes_gcm_seal(key, plain))); };
  const std::string good = payload_enc(value_of(store->append("app", "s", "audit.x", Json{{"k", 1}}, 1)));
  std::string flipped = good;
  // {"k":1} is 7 bytes, so ciphertext fills bytes 12 to 18 of the sealed data. Character 20 of the
  // Base64 carries bits of byte 15, inside that range. Swapping one letter for another keeps the
  // Base64 valid, so the tag check has to catch the change.
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  const std::string sealed = core::base64::decode(good).value();
  // Two outcomes are kept apart: text that cannot be decoded, opened or read as UTF-8 gives the
  // placeholder, while text that opens but is not JSON gives null.
  struct Case {
    std::string name;
    std::string payload_enc;
    Json payload;
  } cases[] = {
      {"altered ciphertext", flipped, kPlaceholder},
      {"not base64", "!!!!", kPlaceholder},
      {"last character cut", good.substr(0, good.size() - 1), kPlaceholder},
      {"empty", "", kPlaceholder},
      {"nonce only", core::base64::encode(sealed.substr(0, 12)), kPlaceholder},
      {"tag cut short", core::base64::encode(sealed.substr(0, sealed.size() - 1)), kPlaceholder},
      {"sealed text that is not UTF-8", sealed_b64("\"\xff\""), kPlaceholder},
      {"sealed text that is not JSON", sealed_b64("not json"), Json(nullptr)},
      {"intact", good, Json{{"k", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // There is no WHERE because the table holds one row. The value can be pasted between quotes
    // since none of the cases contains a quote.
    raw_exec("UPDATE audit_events SET payload_enc = '" + c.payload_enc + "'");
    const auto records = value_of(store->recent(10));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["payload"], c.payload);
    EXPECT_EQ(records[0]["source_app"], "app");
    EXPECT_EQ(records[0]["session_id"], "s");
    EXPECT_EQ(records[0]["event_type"], "audit.x");
    EXPECT_EQ(records[0]["timestamp"], 1);
    EXPECT_EQ(records[0]["id"], 1);
  }
}

TEST_F(AuditStoreTest, RowsSealedUnderAnEarlierTokenReadAsThePlaceholder) {
  value_of(open()->append("app", "", "audit.old", Json{{"n", 1}}, 100));
  // A different token hashes to a different key, so this store cannot open the first row. It still
  // lists that row, with its clear columns intact, and goes on appending to the same table.
  auto replaced = open("fedcba9876543210fedcba9876543210");
  value_of(replaced->append("app", "", "audit.new", Json{{"n", 2}}, 200));
  const auto records = value_of(replaced->recent(10));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["event_type"], "audit.new");
  EXPECT_EQ(records[0]["payload"], (Json{{"n", 2}}));
  EXPECT_EQ(records[1]["event_type"], "audit.old");
  EXPECT_EQ(records[1]["payload"], kPlaceholder);
}

TEST_F(AuditStoreTest, RecentIsNewestFirstWithinTheLimit) {
  auto store = open();
  // The rows get ids 1 to 4, so ids 3 and 4 are the two with timestamp 20 and equal payloads.
  for (std::int64_t ts : {30, 10, 20, 20}) value_of(store->append("app", "", "audit.x", Json{{"ts", ts}}, ts));
  EXPECT_NE(payload_enc(3), payload_enc(4));  // the same payload under a new nonce each time
  struct Case {
    // A negative limit reads without bound here, so a caller that takes limits from outside has to
    // clamp them first.
    std::int64_t limit;
    std::vector<std::int64_t> timestamps;
  } cases[] = {{0, {}}, {1, {30}}, {3, {30, 20, 20}}, {10, {30, 20, 20, 10}}, {-1, {30, 20, 20, 10}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::int64_t> timestamps;
    for (const auto& r : value_of(store->recent(c.limit))) timestamps.push_back(r["timestamp"].get<std::int64_t>());
    EXPECT_EQ(timestamps, c.timestamps);
  }
}

TEST_F(AuditStoreTest, FilesAreOwnerOnly) {
  const mode_t saved = ::umask(0);  // whatever the umask lets through, the files stay 0600
  auto store = AuditStore::open(dir_.path(), kToken);
  // Failure is kept in a bool and asserted after the umask is restored, because an assertion that
  // returned early would leave the whole process with umask 0.
  const bool appended = store && (*store)->append("app", "", "audit.x", Json::object(), 1).has_value();
  ::umask(saved);
  ASSERT_TRUE(appended);
  // SQLite's -wal and -shm files sit beside the database while a connection is in use, so store
  // has to stay alive during these checks. They hold the same rows and need the same mode.
  for (const auto& path : {db_path(), fs::path(db_path().string() + "-wal"), fs::path(db_path().string() + "-shm")}) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(file_mode(path), 0600u) << path;
  }

  core::testing::TempDir other;
  ASSERT_TRUE(core::files::write_atomic(other.path() / "audit.db", "", 0644));  // left wider by an earlier program
  ASSERT_TRUE(AuditStore::open(other.path(), kToken));
  EXPECT_EQ(file_mode(other.path() / "audit.db"), 0600u);
}

TEST_F(AuditStoreTest, DatabaseFailuresNameTheStep) {
  auto store = open();
  // A blob literal stays a blob in a text column, so reading source_app as text fails. Such a row
  // fails the whole read, unlike a payload that does not open.
  raw_exec("INSERT INTO audit_events (source_app, event_type, payload_enc, timestamp) VALUES (x'00', 'e', '', 1)");
  auto unreadable = store->recent(10);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "read audit row");

  // The table vanishes under the open store. Each call then names its own step, and SQLite's
  // message is kept as the cause.
  raw_exec("DROP TABLE audit_events");
  auto append = store->append("app", "", "audit.x", Json::object(), 1);
  ASSERT_FALSE(append);
  EXPECT_EQ(append.error().message(), "insert audit event");
  auto recent = store->recent(10);
  ASSERT_FALSE(recent);
  EXPECT_EQ(recent.error().message(), "prepare audit recent");
  ASSERT_TRUE(recent.error().cause());
  EXPECT_EQ(recent.error().cause()->message(), "no such table: audit_events");
}

TEST(AuditStoreOpen, FailuresNameTheStep) {
  core::testing::TempDir dir;
  // SQLite creates a missing file but not a missing directory, so the open itself is what fails.
  auto missing = AuditStore::open(dir.path() / "missing", kToken);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open audit.db");

  // SQLite does not read the file header until a statement needs it. Opening garbage therefore
  // succeeds, and the schema step is the first to fail.
  ASSERT_TRUE(core::files::write_secret_file(dir.path() / "audit.db", std::string(4096, 'x')));
  auto garbage = AuditStore::open(dir.path(), kToken);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message(), "audit schema");
  ASSERT_TRUE(garbage.error().cause());
  EXPECT_EQ(garbage.error().cause()->message(), "file is not a database");
}

}  // namespace
}  // namespace pellmoor::server
