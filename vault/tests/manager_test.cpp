/*
 * Tests VaultManager, which keeps secret values in an encrypted vault file and their metadata,
 * projects and audit log in an SQLite database beside it. The fixture gives each test a fresh
 * directory, a clock moved by hand and a manager that starts locked, so a test that touches values
 * calls unlock() first. Changes go through the manager, and their results are read back from the
 * database, the audit log or the file itself. Much of the checking is about keeping the two stores
 * in step: which check answers first, and what is left when a write is refused or fails halfway.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/base/files.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/temp_env.hpp"
#include "oracle.hpp"
#include "vault/vault/manager.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;

// Members are built in this order and destroyed in reverse: the manager opens dir inside tmp and
// reads clock, so it has to come last and go first.
struct Vault : ::testing::Test {
  core::testing::TempDir tmp;
  // Milliseconds, while rows hold whole seconds, so the tests compare with now_ms() / 1000. Time
  // stands still until a test calls advance().
  core::ManualClock clock{1'700'000'000'000};
  fs::path dir = tmp.path() / "vault";
  VaultManager vault = VaultManager::open(dir, clock).value();

  // On a fresh directory this also creates the vault, with "pw" as its password. The ASSERT
  // returns only from this helper, so a test goes on after a failed unlock.
  void unlock() { ASSERT_TRUE(vault.unlock("pw")); }
  // Rows put straight into the database, for what works without the password.
  SecretMetadata row(std::string name, SecretOrigin origin) {
    // The times are 1, far from the clock's, so a test can tell whether a later call wrote the
    // row. The vault file gets no value for it, so such a row suits only tests of metadata.
    SecretMetadata m{.id = "id-" + name, .name = name, .kind = SecretKind::Generic, .created_at = 1,
                     .updated_at = 1, .origin = origin};
    EXPECT_TRUE(vault.db().insert_secret(m));
    return m;
  }
  SecretMetadata add(std::string name, FieldMap fields = {{"v", "1"}}) {
    auto added = vault.add_secret({.name = std::move(name), .kind = SecretKind::Password, .fields = std::move(fields)});
    EXPECT_TRUE(added) << added.error().display();
    return added.value_or(SecretMetadata{});
  }
  // A limit of -1 asks for the whole log, which comes newest first.
  std::vector<AuditEntry> audit() { return vault.db().list_audit_log(-1).value(); }
  SecretMetadata get(std::string_view name) { return vault.db().get_secret_by_name(name).value().value(); }
  std::string file() { return core::files::read_file(vault.vault_file()).value_or(""); }
};

std::string shown(const VaultStatus& r) { return r ? "ok" : r.error().display(); }
template <class T>
std::string shown(const VaultResult<T>& r) {
  return r ? "ok" : r.error().display();
}
// Drops the value of a result and keeps only its error, so calls with different result types fit
// one table of VaultStatus functions.
template <class T>
VaultStatus status(const VaultResult<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

TEST_F(Vault, OpensLockedInAPrivateDirectory) {
  EXPECT_EQ(core::testing::file_mode(dir), 0700u);
  EXPECT_FALSE(vault.is_unlocked());
  EXPECT_FALSE(vault.is_initialized());
  // Opening only prepares the directory. The first unlock initializes the vault, leaving a file of
  // 46 bytes that holds no secret yet.
  unlock();
  EXPECT_TRUE(vault.is_initialized());
  EXPECT_EQ(fs::file_size(vault.vault_file()), 46u);
}

TEST_F(Vault, ChecksComeFirstAndALockedVaultWritesNothing) {
  unlock();
  auto h = add("h");
  // The three origins differ in what an agent may do: h is human by default and refused outright,
  // while c (claude) and s (shared) pass the origin rule and get as far as the locked check below.
  ASSERT_TRUE(vault.mcp_add_secret("c", SecretKind::ApiKey, {{"k", "v"}}, ""));
  ASSERT_TRUE(vault.add_secret({.name = "s", .fields = {{"k", "v"}}, .origin = SecretOrigin::shared}));
  vault.lock();
  const auto before_file = file();
  const auto before_audit = audit().size();

  // A wrong name, id or origin is reported even though the vault is locked; only a call that
  // passes those checks answers "Vault is locked". So adding "h" is a duplicate first, while
  // adding "new" meets the lock.
  const std::pair<std::string, std::function<std::string()>> cases[] = {
      {"Already exists: h", [&] { return shown(vault.add_secret({.name = "h"})); }},
      {"Vault is locked", [&] { return shown(vault.add_secret({.name = "new"})); }},
      {"Already exists: c", [&] { return shown(vault.mcp_add_secret("c", SecretKind::Generic, {}, "")); }},
      {"Vault is locked", [&] { return shown(vault.mcp_add_secret("new", SecretKind::Generic, {}, "")); }},
      {"Permission denied: 'h' is a human-created secret and cannot be modified via MCP",
       [&] { return shown(vault.mcp_update_secret_fields("h", {})); }},
      {"Vault is locked", [&] { return shown(vault.mcp_update_secret_fields("s", {})); }},
      {"Vault is locked", [&] { return shown(vault.mcp_update_secret_fields("c", {})); }},
      {"Not found: nobody", [&] { return shown(vault.mcp_update_secret_fields("nobody", {})); }},
      {"Vault is locked", [&] { return shown(vault.update_secret_fields(h.id, {})); }},
      {"Not found: no-id", [&] { return shown(vault.update_secret_fields("no-id", {})); }},
      {"Vault is locked", [&] { return shown(vault.delete_secret(h.id)); }},
      {"Not found: no-id", [&] { return shown(vault.delete_secret("no-id")); }},
      {"Vault is locked", [&] { return shown(vault.get_secret_fields("h", "ui")); }},
      {"Not found: nobody", [&] { return shown(vault.get_secret_fields("nobody", "mcp")); }},
  };
  for (const auto& [expected, run] : cases) EXPECT_EQ(run(), expected);
  EXPECT_EQ(file(), before_file);
  EXPECT_EQ(audit().size(), before_audit);
  EXPECT_EQ(vault.db().list_secrets()->size(), 3u);
  EXPECT_EQ(get("h").last_accessed, std::nullopt);

  // Metadata and projects need no password.
  EXPECT_EQ(shown(vault.rename_secret(h.id, "h2")), "ok");
  EXPECT_EQ(shown(vault.update_secret_metadata(h.id, {.notes = "n"})), "ok");
  EXPECT_EQ(shown(vault.add_project("P", std::nullopt, "#fff")), "ok");
  EXPECT_EQ(audit().size(), before_audit);
}

TEST_F(Vault, OriginRulesOfTheInterface) {
  struct Case {
    SecretOrigin current;
    std::optional<SecretOrigin> given;
    std::string result;  // "ok" or the error shown
    SecretOrigin after;
  };
  // The current origin is checked before the requested one: claude to claude answers from_claude,
  // not to_claude. Giving no origin passes the check even for a claude secret.
  const std::string from_claude = "Permission denied: Cannot change origin of Claude-created secrets";
  const std::string to_claude = "Permission denied: Cannot set origin to 'claude' from the UI";
  const Case cases[] = {
      {SecretOrigin::claude, SecretOrigin::claude, from_claude, SecretOrigin::claude},
      {SecretOrigin::claude, SecretOrigin::human, from_claude, SecretOrigin::claude},
      {SecretOrigin::claude, SecretOrigin::shared, from_claude, SecretOrigin::claude},
      {SecretOrigin::claude, std::nullopt, "ok", SecretOrigin::claude},
      {SecretOrigin::human, SecretOrigin::claude, to_claude, SecretOrigin::human},
      {SecretOrigin::shared, SecretOrigin::claude, to_claude, SecretOrigin::shared},
      {SecretOrigin::human, SecretOrigin::shared, "ok", SecretOrigin::shared},
      {SecretOrigin::shared, SecretOrigin::human, "ok", SecretOrigin::human},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto m = row("s" + std::to_string(n++), c.current);
    clock.advance(5000);
    // A tag travels with each origin, so a refusal that had already written part of the change
    // would show in the row.
    auto r = vault.update_secret_metadata(m.id, {.tags = std::vector<std::string>{"t"}, .origin = c.given});
    EXPECT_EQ(shown(r), c.result) << m.name;
    auto stored = get(m.name);
    EXPECT_EQ(stored.origin, c.after) << m.name;
    // A refused change writes nothing at all.
    EXPECT_EQ(stored.tags.size(), c.result == "ok" ? 1u : 0u) << m.name;
    // The fourth case, the first to be accepted, comes after four advances of 5000 ms and is
    // stamped 1'700'000'020; a refused one keeps the 1 from row().
    EXPECT_EQ(stored.updated_at, c.result == "ok" ? clock.now_ms() / 1000 : 1) << m.name;
  }
  EXPECT_EQ(shown(vault.update_secret_metadata("nope", {})), "Not found: nope");
}

TEST_F(Vault, MetadataChangesAndRenames) {
  auto a = row("a", SecretOrigin::human);
  row("b", SecretOrigin::human);
  ASSERT_TRUE(vault.update_secret_metadata(a.id, {.ai_accessible = true, .notes = "n", .icon = "x"}));
  EXPECT_EQ(get("a").icon, "x");
  EXPECT_TRUE(get("a").ai_accessible);
  // An empty icon removes it, while a member left out, like the notes here, keeps its stored
  // value.
  ASSERT_TRUE(vault.update_secret_metadata(a.id, {.icon = ""}));
  EXPECT_EQ(get("a").icon, std::nullopt);
  EXPECT_EQ(get("a").notes, "n");

  // Another secret's name is refused, but a secret's own name is not taken as a duplicate: that
  // rename goes through and moves updated_at.
  EXPECT_EQ(shown(vault.rename_secret(a.id, "b")), "Already exists: b");
  EXPECT_EQ(shown(vault.rename_secret("nope", "c")), "Not found: nope");
  clock.advance(60'000);
  auto same = vault.rename_secret(a.id, "a");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->updated_at, clock.now_ms() / 1000);
  ASSERT_TRUE(vault.rename_secret(a.id, "c"));
  EXPECT_EQ(get("c").id, a.id);
}

TEST_F(Vault, EveryValueAccessLeavesItsAuditRow) {
  unlock();
  struct Case {
    std::string what;
    std::function<VaultStatus()> run;
    std::string action, caller, name;
    std::optional<std::string> agent;
  };
  // Filled by the first case and read by later ones through their captures, so the add has to run
  // first and the delete after the other uses of the secret.
  std::string id;
  // The action follows the caller: "ui" and "canvas" reads are logged as read, "mcp" as mcp_read.
  // Only the read that passes an agent id records one.
  const Case cases[] = {
      {"add", [&] { auto r = vault.add_secret({.name = "a", .fields = {{"v", "1"}}}); if (r) id = r->id; return status(r); },
       "write", "ui", "a", std::nullopt},
      {"update fields", [&] { return vault.update_secret_fields(id, {{"v", "2"}}); }, "write", "ui", "a", std::nullopt},
      {"read ui", [&] { return status(vault.get_secret_fields("a", "ui")); }, "read", "ui", "a", std::nullopt},
      {"read canvas", [&] { return status(vault.get_secret_fields("a", "canvas")); }, "read", "canvas", "a",
       std::nullopt},
      {"read mcp", [&] { return status(vault.get_secret_fields("a", "mcp", "agent-1")); }, "mcp_read", "mcp", "a",
       "agent-1"},
      {"mcp add", [&] { return status(vault.mcp_add_secret("c", SecretKind::ApiKey, {{"k", "1"}}, "by agent")); },
       "mcp_write", "mcp", "c", std::nullopt},
      {"mcp update", [&] { return vault.mcp_update_secret_fields("c", {{"k", "2"}}); }, "mcp_write", "mcp", "c",
       std::nullopt},
      {"delete", [&] { return vault.delete_secret(id); }, "delete", "ui", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    clock.advance(1000);
    ASSERT_EQ(shown(c.run()), "ok") << c.what;
    auto rows = audit();
    ASSERT_FALSE(rows.empty());
    const auto& last = rows.front();
    EXPECT_EQ(last.action, c.action) << c.what;
    EXPECT_EQ(last.caller, c.caller) << c.what;
    EXPECT_EQ(last.secret_name, c.name) << c.what;
    EXPECT_EQ(last.agent_id, c.agent) << c.what;
    EXPECT_TRUE(last.secret_id) << c.what;
    EXPECT_EQ(last.timestamp, clock.now_ms() / 1000) << c.what;
  }
  EXPECT_EQ(audit().size(), std::size(cases));
  // What the rows describe really happened to the file.
  EXPECT_EQ(*core::json::try_parse(testing::python_open_vault(vault.vault_file(), "pw")),
            core::json::Json::parse(R"({")" + get("c").id + R"(":{"fields":{"k":"2"}}})"));
}

TEST_F(Vault, AgentsSecretsAndReads) {
  unlock();
  auto c = vault.mcp_add_secret("c", SecretKind::ApiKey, {{"k", "1"}}, "notes");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->origin, SecretOrigin::claude);
  EXPECT_TRUE(c->ai_accessible);
  EXPECT_EQ(c->icon, "\xF0\x9F\xA4\x96");
  EXPECT_TRUE(c->tags.empty());
  EXPECT_EQ(core::json::compact(to_json(get("c"))), core::json::compact(to_json(*c)));

  clock.advance(10'000);
  auto fields = vault.get_secret_fields("c", "ui");
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields, (FieldMap{{"k", "1"}}));
  EXPECT_EQ(get("c").last_accessed, clock.now_ms() / 1000);

  // Without an icon an agent's write counts as an access, not a change.
  clock.advance(10'000);
  ASSERT_TRUE(vault.mcp_update_secret_fields("c", {{"k", "2"}}));
  EXPECT_EQ(get("c").updated_at, c->updated_at);
  EXPECT_EQ(get("c").last_accessed, clock.now_ms() / 1000);
  clock.advance(10'000);
  // An empty icon is a change, unlike a missing one: it clears the icon and moves updated_at.
  ASSERT_TRUE(vault.mcp_update_secret_fields("c", {{"k", "3"}}, ""));
  EXPECT_EQ(get("c").icon, std::nullopt);
  EXPECT_EQ(get("c").updated_at, clock.now_ms() / 1000);
  EXPECT_EQ(vault.get_secret_fields("c", "mcp")->at("k"), "3");
}

TEST_F(Vault, EveryReadIsAuditedWithItsSecond) {
  unlock();
  add("a");
  const auto before = audit().size();
  // Three reads within one second, then one in the next.
  const std::int64_t first = clock.now_ms() / 1000 + 1;
  // Moves to the start of a second: from 1'700'000'000'000 by 1000 ms to 1'700'000'001'000. The
  // loop then reads at 0, 300 and 600 ms and leaves the clock at 900, and the extra 100 begins the
  // next second.
  clock.advance(first * 1000 - clock.now_ms());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(vault.get_secret_fields("a", i == 1 ? "ui" : "mcp"));
    EXPECT_EQ(get("a").last_accessed, first);
    clock.advance(300);
  }
  clock.advance(100);
  ASSERT_TRUE(vault.get_secret_fields("a", "mcp"));
  EXPECT_EQ(get("a").last_accessed, first + 1);
  // A multiset counts equal rows, here two mcp_read in the same second, without fixing an order
  // among rows that share a timestamp.
  std::multiset<std::pair<std::string, std::int64_t>> reads;
  const auto log = audit();
  for (std::size_t i = 0; i + before < log.size(); ++i) reads.emplace(log[i].action, log[i].timestamp);  // newest first
  EXPECT_EQ(reads, (std::multiset<std::pair<std::string, std::int64_t>>{
                       {"mcp_read", first}, {"read", first}, {"mcp_read", first}, {"mcp_read", first + 1}}));
}

TEST_F(Vault, AddToAnUnknownProjectWritesNothing) {
  unlock();
  const auto empty_file = file();
  // The unknown project is noticed by the database's foreign key, so the add has to get through
  // its metadata changes before it saves the value; otherwise the file compared below would have
  // changed.
  auto r = vault.add_secret({.name = "a", .fields = {{"v", "1"}}, .project_id = "no-such-project"});
  EXPECT_EQ(shown(r), "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(file(), empty_file);
  EXPECT_TRUE(vault.db().list_secrets()->empty());
  EXPECT_TRUE(audit().empty());

  auto p = vault.add_project("P", "/src", "#0a84ff");
  ASSERT_TRUE(p);
  auto a = vault.add_secret({.name = "a", .fields = {{"v", "1"}}, .icon = "", .project_id = p->id});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->icon, std::nullopt);
  EXPECT_EQ(vault.db().list_secrets_for_project(p->id)->size(), 1u);

  ASSERT_TRUE(vault.delete_secret(a->id));
  // Deleting the secret takes its project assignment along, and the file returns to its empty
  // length.
  EXPECT_TRUE(vault.db().list_all_assignments()->empty());
  EXPECT_EQ(file().size(), empty_file.size());
}

TEST_F(Vault, AChangeThatFailsHalfWayLeavesNothingBehind) {
  // Each fault strikes one of the two writes: the vault file that cannot be
  // replaced fails the save, the refused audit row fails the metadata
  // transaction (which comes after the save for updates and deletes, before
  // it for adds).
  struct Fault {
    std::string name;
    VaultError::Kind kind;
    std::function<void()> on, off;
  };
  const fs::path aside = tmp.path() / "aside";
  // The database keeps its file to itself while the manager holds it, so
  // the trigger goes in while the manager is away; it refuses audit rows
  // while a project of its name exists, which the manager's own connection
  // adds and removes.
  const std::string refusing = "refuse audit rows";
  ASSERT_TRUE(vault.reopen(tmp.path() / "away"));
  {
    auto db = core::sqlite::Database::open(dir / "metadata.db", core::sqlite::OpenMode::read_write_create);
    // RAISE(ABORT) makes the audit INSERT fail, but SQLite then undoes only that statement: what
    // the same transaction wrote before it is gone only if the manager rolls back.
    ASSERT_TRUE(db && db->exec("CREATE TRIGGER refuse BEFORE INSERT ON audit_log WHEN EXISTS (SELECT 1 FROM projects "
                               "WHERE name = '" + refusing + "') BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  ASSERT_TRUE(vault.reopen(dir));
  std::string refusal_id;
  const Fault faults[] = {
      {"save fails", VaultError::Kind::Io,
       [&] {
         // Not even root renames a file over a directory that holds a file.
         fs::rename(vault.vault_file(), aside);
         fs::create_directories(vault.vault_file() / "in");
       },
       [&] {
         fs::remove_all(vault.vault_file());
         fs::rename(aside, vault.vault_file());
       }},
      {"metadata refuses", VaultError::Kind::Database,
       [&] { refusal_id = vault.add_project(refusing, std::nullopt, "#fff").value().id; },
       [&] { ASSERT_TRUE(vault.db().delete_project(refusal_id)); }},
  };
  unlock();
  auto p = vault.add_project("P", std::nullopt, "#fff").value();
  auto a = add("a", {{"v", "a"}});
  auto b = add("b", {{"v", "b"}});
  ASSERT_TRUE(vault.mcp_add_secret("c", SecretKind::Generic, {{"v", "c"}}, ""));
  auto rows = [&] {
    std::string all;
    const auto listed = vault.db().list_secrets().value();
    for (const auto& m : listed) all += core::json::compact(to_json(m)) + "\n";
    return all;
  };
  // Reads the file through a store of its own, so it shows what is on disk and not what the
  // manager remembers. It works only while the save fault is off, as that fault puts a directory
  // at the file's path.
  auto payloads = [&] {
    std::map<std::string, FieldMap> all;
    auto store = VaultStore::open(vault.vault_file(), "pw").value();
    for (const auto& [id, payload] : store.secrets()) all[id] = payload.fields;
    return all;
  };
  const auto rows_before = rows();
  auto audit_before = audit().size();
  const auto payloads_before = payloads();

  for (const auto& fault : faults) {
    fault.on();
    const std::pair<std::string, std::function<VaultStatus()>> changes[] = {
        {"add", [&] { return status(vault.add_secret({.name = "n", .fields = {{"v", "n"}}, .project_id = p.id})); }},
        {"mcp add", [&] { return status(vault.mcp_add_secret("m", SecretKind::Generic, {{"v", "m"}}, "")); }},
        {"update", [&] { return vault.update_secret_fields(a.id, {{"v", "new"}}); }},
        {"mcp update", [&] { return vault.mcp_update_secret_fields("c", {{"v", "new"}}, "i"); }},
        {"delete", [&] { return vault.delete_secret(b.id); }},
    };
    for (const auto& [what, change] : changes) {
      auto done = change();
      ASSERT_FALSE(done) << fault.name << ": " << what;
      EXPECT_EQ(done.error().kind(), fault.kind) << fault.name << ": " << what << ": " << done.error().display();
    }
    fault.off();
    EXPECT_EQ(rows(), rows_before) << fault.name;
    EXPECT_EQ(audit().size(), audit_before) << fault.name;
    EXPECT_TRUE(vault.db().list_all_assignments()->empty()) << fault.name;
    EXPECT_EQ(payloads(), payloads_before) << fault.name;
    // Memory holds what the file holds: the next save writes nothing stale.
    ASSERT_TRUE(vault.update_secret_fields(a.id, {{"v", "a"}}));
    EXPECT_EQ(payloads(), payloads_before) << fault.name;
    // That update wrote an audit row of its own, so the count is taken anew for the next fault.
    // The clock has not moved, so a change time stamped by it is the same second as before and
    // rows_before still holds.
    audit_before = audit().size();
  }
}

TEST_F(Vault, UnlockAndReopenFailuresKeepTheState) {
  unlock();
  add("a");
  // A failed unlock of an open vault does not lock it: the earlier unlock stays in force.
  auto wrong = vault.unlock("not it");
  EXPECT_EQ(shown(wrong), "Encryption error: Wrong password or corrupt vault");
  EXPECT_TRUE(vault.is_unlocked());
  EXPECT_TRUE(vault.get_secret_fields("a", "ui"));

  ASSERT_TRUE(core::files::write_atomic(tmp.path() / "file", "", 0600));
  // No directory can be made beneath a regular file, so this move fails. The manager ends up
  // locked all the same, but on its old directory and with its database still usable.
  auto bad = vault.reopen(tmp.path() / "file" / "sub");
  EXPECT_EQ(bad.error().kind(), VaultError::Kind::Io);
  EXPECT_FALSE(vault.is_unlocked());
  EXPECT_EQ(vault.dir(), dir);
  EXPECT_EQ(vault.db().list_secrets()->size(), 1u);

  ASSERT_TRUE(vault.reopen(tmp.path() / "elsewhere" / "deep"));
  EXPECT_FALSE(vault.is_unlocked());
  EXPECT_FALSE(vault.is_initialized());
  EXPECT_TRUE(vault.db().list_secrets()->empty());
  EXPECT_TRUE(fs::exists(tmp.path() / "elsewhere" / "deep" / "metadata.db"));
}

// The directory the vault is in already, by its own name or another, or
// where it was moved by hand meanwhile, is no move: the manager keeps its
// database, which lets no second connection open the file, and only takes
// the new name.
TEST_F(Vault, ReopeningItsOwnDirectoryKeepsItsDatabase) {
  unlock();
  add("a");
  fs::create_directory_symlink(dir, tmp.path() / "link");
  const fs::path moved = tmp.path() / "moved";
  // The path moved comes last, because its rename takes dir away and leaves the link pointing at
  // nothing.
  for (const fs::path& same : {dir, dir / ".", tmp.path() / "link", moved}) {
    SCOPED_TRACE(same.string());
    if (same == moved) fs::rename(dir, moved);
    auto moved = vault.reopen(same);
    ASSERT_TRUE(moved) << shown(moved);
    EXPECT_FALSE(vault.is_unlocked());
    // dir() gives back the path as it was passed, not a resolved one.
    EXPECT_EQ(vault.dir(), same);
    EXPECT_TRUE(vault.is_initialized());
    // Even staying in place locks the vault, so each round needs the password again before it can
    // read.
    unlock();
    EXPECT_EQ(vault.get_secret_fields("a", "ui").value(), (FieldMap{{"v", "1"}}));
  }
  EXPECT_EQ(audit().size(), 5u);  // the add and a read from each name
}

TEST_F(Vault, Projects) {
  auto p = vault.add_project("P", std::nullopt, "#0a84ff");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->created_at, clock.now_ms() / 1000);
  EXPECT_EQ(shown(vault.add_project("P", "/x", "#fff")), "Database error: UNIQUE constraint failed: projects.name");
  // Only path and color are given, so the name stays P. None of this needs the vault unlocked.
  auto changed = vault.update_project(p->id, {.path = "/src/p", .color = "#000"});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->name, "P");
  EXPECT_EQ(changed->path, "/src/p");
  auto stored = vault.db().get_project_by_id(p->id).value().value();
  EXPECT_EQ(core::json::compact(to_json(stored)), core::json::compact(to_json(*changed)));
  EXPECT_EQ(shown(vault.update_project("nope", {.name = "Q"})), "Not found: nope");
}

}  // namespace
}  // namespace lockmere
