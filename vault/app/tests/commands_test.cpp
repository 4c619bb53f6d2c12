// The vault's command surface through the shell's dispatcher, as the bridge
// calls it: one session on a temporary vault, each step a command with its
// arguments, its answer and what it reported.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "vault/app/tests/vault_commands_fixture.hpp"
#include "vault/tests/socket_host.hpp"

namespace lockmere::app {
namespace {

using core::json::Json;
namespace fs = std::filesystem;

// Tests call commands by name through the page and compare the answers as text. Ids are made anew
// in each run, so call() stores them under an alias in names_, substitute() puts the real id into
// later arguments, and named() turns ids back into aliases in answers and reports. A step that
// uses "$github" must therefore come after the step that remembered it; before that, the alias
// would reach the command as plain text.
class VaultCommands : public VaultSurface {
 protected:
  // The answer as text in the order it was written, with ids and times that
  // the session made replaced by their names, so a table can state it.
  std::string call(const std::string& name, Json args, const std::string& remember_as = {}) {
    // Aliases must become real ids before the dispatcher sees the arguments, otherwise the command
    // would look up the text "$github".
    substitute(args);
    auto r = page_.invoke(name, std::move(args));
    // A failure becomes text starting with "error ", so one string comparison covers both
    // outcomes. It goes through named() too: deleting the note twice reads "error Not found:
    // $note" although the message holds the real id.
    if (!r) return named("error " + r.error());
    // The answer's id, or the answer itself when it is a text.
    if (!remember_as.empty()) names_["$" + remember_as] = r->is_object() ? (*r)["id"] : *r;
    core::json::OrderedJson shown = *r;
    normalise_times(shown);
    // The id was remembered above, before this point, so even the answer that introduces it shows
    // its alias.
    return named(core::json::compact(shown));
  }
  // Reports carry ids as well, as in the post of a removed secret, so they get the same aliases as
  // the answers.
  std::vector<std::string> reported() {
    auto lines = reports_->take();
    for (auto& line : lines) line = named(line);
    return lines;
  }

  // Replaces a string only when the whole of it is an alias, at any depth of arrays and objects.
  // Object keys are left alone, and a replaced value is not looked up again.
  void substitute(Json& j) const {
    if (j.is_string()) {
      if (auto it = names_.find(j.get<std::string>()); it != names_.end()) j = it->second;
    } else if (j.is_structured()) {
      for (auto& child : j) substitute(child);
    }
  }
  // Replaces the four named time fields with "T" wherever they sit, in objects within arrays too.
  // A null stays null, which lets a test tell a secret never read from one that was. The key
  // expires_at is not among them, so an expiry of -1 stays visible in the expected answer.
  static void normalise_times(core::json::OrderedJson& j) {
    if (j.is_object()) {
      for (auto& [key, value] : j.items()) {
        const bool time = key == "created_at" || key == "updated_at" || key == "last_accessed" || key == "timestamp";
        // Only an integer above the bound counts as a real time; a zero or a text under a time key
        // stays as it is and makes the comparison fail.
        if (time && value.is_number_integer() && value.get<std::int64_t>() > 1'700'000'000)
          value = "T";
        else
          normalise_times(value);
      }
    } else if (j.is_array()) {
      for (auto& child : j) normalise_times(child);
    }
  }
  // Every id the session made, by its name.
  std::string named(std::string text) const {
    for (const auto& [alias, value] : names_) {
      // The loop below searches from the start after each replacement, so it ends only if the
      // value does not occur in its own alias. An empty value would match at position 0 forever;
      // the length test keeps it out.
      if (value.size() < 36) continue;  // phrases are not shown
      for (std::size_t at; (at = text.find(value)) != std::string::npos;) text.replace(at, value.size(), alias);
    }
    return text;
  }

  // Keys carry the leading "$" that call() adds. Entries stay after their secret or project is
  // deleted, which is what lets a later step try the same id again. A remembered answer must be a
  // text or an object with a text id, since the value is stored as a string.
  std::map<std::string, std::string> names_;
};

// One row of the session: the command is called with the arguments, then its answer and its
// reports are compared.
struct Step {
  std::string name;
  Json args;
  // Left empty when the text cannot be known beforehand, as with a generated recovery phrase; the
  // loop then skips the answer but still checks the reports.
  std::string answer;                // compact JSON, or "error <text>"
  // Compared as a whole, so an empty list asserts that the command reported nothing.
  std::vector<std::string> reports;  // in order
  // Written without the "$", which call() adds: "github" here is "$github" in later rows.
  std::string remember_as = {};
};

// A complete, valid set of arguments, so that a case can spoil one key and be sure which one
// caused the error. Argument names are in camel case (aiAccessible), while the answers use
// underscores (ai_accessible).
Json secret_args(std::string name) {
  return {{"name", std::move(name)}, {"kind", "ApiKey"}, {"fields", {{"token", "ghp_1"}}}, {"tags", {"dev"}},
          {"aiAccessible", true}, {"notes", ""}};
}
// Replaces whole top-level values and does not merge inside them: giving fields {"a":1} drops the
// token from the base. A null is kept as a value, so it tests "invalid type: null" and not a
// missing key.
Json with(Json base, const Json& changes) {
  base.update(changes);
  return base;
}
// Drops the key altogether, which gives "missing required key", a different error from the one for
// a null.
Json without(Json base, const std::string& key) {
  base.erase(key);
  return base;
}
// The "error " in front is the one call() adds; the rest is the dispatcher's message. For a
// missing key the reason names the command and the key a second time.
std::string arg_error(const std::string& command, const std::string& key, const std::string& reason) {
  return "error invalid args `" + key + "` for command `" + command + "`: " + reason;
}
// Builds the exact compact text, key order included. The id, name, kind and origin are quoted
// here, but tags, expires, icon and last_accessed go in as raw JSON: a text icon must bring its
// own quotes, as "K" does below, and null is passed bare.
std::string secret(const std::string& alias, const std::string& name, const std::string& kind, const std::string& tags,
                   bool ai, const std::string& expires, const std::string& icon, const std::string& origin,
                   const std::string& last_accessed = "null") {
  return R"({"id":")" + alias + R"(","name":")" + name + R"(","kind":")" + kind + R"(","tags":)" + tags +
         R"(,"ai_accessible":)" + std::string(ai ? "true" : "false") +
         R"(,"created_at":"T","updated_at":"T","last_accessed":)" + last_accessed + R"(,"expires_at":)" + expires +
         R"(,"notes":"","icon":)" + icon + R"(,"origin":")" + origin + R"("})";
}

// All rows run in order on one vault and rely on what earlier rows left. Adding, removing or
// moving a row that changes secrets also shifts the gauge totals and the lists expected further
// down.
TEST_F(VaultCommands, SessionThroughTheDispatcher) {
  const std::string github = secret("$github", "github", "ApiKey", R"(["dev"])", true, "null", "null", "human");
  // The same secret after two later steps: reading its fields set last_accessed, and update_secret
  // set the icon. Rows after those steps must expect this form.
  const std::string github_k = secret("$github", "github", "ApiKey", R"(["dev"])", true, "null", R"("K")", "human", R"("T")");
  // No row reads this secret's fields, so its last_accessed stays null to the end, and listing it
  // does not change that.
  const std::string note = secret("$note", "note", "Generic", "[]", false, "-1", "null", "shared");
  const std::string web = R"({"id":"$web","name":"web","path":null,"color":"#ff0000","created_at":"T"})";
  // Only the colour differs: an update without a path leaves the stored null in place.
  const std::string web_green = R"({"id":"$web","name":"web","path":null,"color":"#00ff00","created_at":"T"})";
  const std::string no_recovery =
      "error No recovery file found. Recovery is only available for vaults created with a recovery phrase.";
  // The first unlock creates the vault, so is_vault_initialized turns from false to true across
  // it. Gauges follow adds, deletes and unlocks, but not field changes or renames. Assigning twice
  // leaves one pair, and deleting the project removes its pairs while its secrets stay. Locking a
  // locked vault succeeds and reports again. A locked vault still lists its secrets, although
  // their fields are refused.
  const std::vector<Step> steps = {
      {"is_vault_initialized", {}, "false", {}},
      {"vault_status", {}, "true", {}},
      {"get_vault_path", {}, Json(dir_.string()).dump(), {}},
      {"list_secrets", {}, "[]", {}},
      // The hub link's commands sit beside the vault's; without a hub there is no client.
      {"hub_get_status", {}, R"({"configured":false,"token_preview":"","cert_path":"","api_url":""})", {}},
      // Names are exact: case and blanks count.
      {"Lock_vault", {}, "error command Lock_vault not found", {}},
      {"lock_vault ", {}, "error command lock_vault  not found", {}},
      {"add_secret", secret_args("github"), "error Vault is locked", {}},
      {"unlock_vault", {}, arg_error("unlock_vault", "password", "command unlock_vault missing required key password"), {}},
      {"unlock_vault", {{"password", "pw"}}, "null",
       {"gauges total=0 human=0 agent=0 shared=0", "unlocked 1", R"(post lockmere.vault.unlocked {"secret_count":0})"}},
      {"is_vault_initialized", {}, "true", {}},
      {"vault_status", {}, "false", {}},
      // The interface never makes an agent's secret: "claude" becomes human.
      {"add_secret", with(secret_args("github"), {{"origin", "claude"}, {"unknown", 1}}), github,
       {"count added", "gauges total=1 human=1 agent=0 shared=0", R"(post lockmere.secret.added {"name":"github"})"},
       "github"},
      {"add_secret", secret_args("github"), "error Already exists: github", {}},
      {"add_secret", without(secret_args("x"), "notes"),
       arg_error("add_secret", "notes", "command add_secret missing required key notes"), {}},
      {"add_secret", with(secret_args("x"), {{"notes", nullptr}}),
       arg_error("add_secret", "notes", "invalid type: null, expected a string"), {}},
      {"add_secret", with(secret_args("x"), {{"kind", "password"}}),
       arg_error("add_secret", "kind",
                 "unknown variant `password`, expected one of `Password`, `ApiKey`, `SshKey`, `Certificate`, "
                 "`EnvFile`, `Generic`"),
       {}},
      {"add_secret", with(secret_args("x"), {{"expiresAt", 1.5}}),
       arg_error("add_secret", "expiresAt", "invalid type: floating point `1.5`, expected i64"), {}},
      {"add_secret", with(secret_args("x"), {{"aiAccessible", "true"}}),
       arg_error("add_secret", "aiAccessible", "invalid type: string \"true\", expected a boolean"), {}},
      {"add_secret", with(secret_args("x"), {{"fields", {{"a", 1}}}}),
       arg_error("add_secret", "fields", "invalid type: integer `1`, expected a string"), {}},
      {"add_secret",
       with(secret_args("note"), {{"kind", {{"Generic", nullptr}}}, {"tags", Json::array()}, {"aiAccessible", false},
                                  {"expiresAt", -1}, {"origin", "shared"}}),
       note, {"count added", "gauges total=2 human=1 agent=0 shared=1", R"(post lockmere.secret.added {"name":"note"})"},
       "note"},
      {"get_secret_fields", {{"name", "github"}}, R"({"token":"ghp_1"})", {}},
      {"get_secret_fields", {{"name", "gitlab"}}, "error Not found: gitlab", {}},
      // Only what is given changes; a key the command does not take is ignored.
      {"update_secret", {{"id", "$github"}, {"icon", "K"}, {"projectId", "p"}}, github_k,
       {"count modified", R"(post lockmere.secret.modified {"id":"$github"})"}},
      {"update_secret", {{"id", "$github"}, {"origin", "claude"}},
       "error Permission denied: Cannot set origin to 'claude' from the UI", {}},
      {"update_secret_fields", {{"id", "$github"}, {"fields", {{"token", "ghp_2"}}}}, "null",
       {"count modified", R"(post lockmere.secret.modified {"id":"$github"})"}},
      {"get_secret_fields", {{"name", "github"}}, R"({"token":"ghp_2"})", {}},
      {"rename_secret", {{"id", "$note"}, {"newName", "note"}}, note, {"count modified"}},
      {"rename_secret", {{"id", "$note"}}, arg_error("rename_secret", "newName", "command rename_secret missing required key newName"), {}},
      // Projects: metadata only, nothing reported.
      {"list_projects", {}, "[]", {}},
      {"add_project", {{"name", "web"}, {"path", nullptr}, {"color", "#ff0000"}}, web, {}, "web"},
      {"add_project", {{"name", "web"}, {"color", "#ff0000"}}, "error Database error: UNIQUE constraint failed: projects.name", {}},
      {"update_project", {{"id", "$web"}, {"color", "#00ff00"}}, web_green, {}},
      {"update_project", {{"id", "nope"}, {"color", "#00ff00"}}, "error Not found: nope", {}},
      {"assign_secret", {{"secretId", "$github"}, {"projectId", "$web"}}, "null", {}},
      {"assign_secret", {{"secretId", "$github"}, {"projectId", "$web"}}, "null", {}},
      {"assign_secret", {{"secretId", "$github"}, {"projectId", "nope"}}, "error Database error: FOREIGN KEY constraint failed", {}},
      {"list_all_assignments", {}, R"([["$github","$web"]])", {}},
      {"get_projects_for_secret", {{"secretId", "$github"}}, "[" + web_green + "]", {}},
      {"list_secrets_for_project", {{"projectId", "__global__"}}, "[" + note + "]", {}},
      {"list_secrets_for_project", {{"projectId", "$web"}}, "[" + github_k + "]", {}},
      {"list_secrets_for_project", {{"projectId", nullptr}}, "[" + github_k + "," + note + "]", {}},
      {"list_secrets_for_project", {}, "[" + github_k + "," + note + "]", {}},
      {"delete_project", {{"id", "$web"}}, "null", {}},
      {"delete_project", {{"id", "nope"}}, "null", {}},
      {"list_all_assignments", {}, "[]", {}},
      {"unassign_secret", {{"secretId", "$github"}, {"projectId", "$web"}}, "null", {}},
      {"list_audit_log", {{"limit", 0}}, "[]", {}},
      {"list_audit_log", {{"limit", "5"}}, arg_error("list_audit_log", "limit", "invalid type: string \"5\", expected i64"), {}},
      {"delete_secret", {{"id", "$note"}}, "null",
       {"count removed", "gauges total=1 human=1 agent=0 shared=0", R"(post lockmere.secret.removed {"id":"$note"})"}},
      {"delete_secret", {{"id", "$note"}}, "error Not found: $note", {}},
      {"lock_vault", {}, "null", {"unlocked 0", "post lockmere.vault.locked {}"}},
      {"lock_vault", {}, "null", {"unlocked 0", "post lockmere.vault.locked {}"}},
      {"get_secret_fields", {{"name", "github"}}, "error Vault is locked", {}},
      {"list_secrets", {}, "[" + github_k + "]", {}},
      // Recovery: the phrase unlocks without the password, and tells the hub nothing.
      {"generate_recovery_phrase", {}, "", {}, "phrase"},
      {"generate_recovery_phrase", {}, "", {}, "other phrase"},
      {"restore_from_phrase", {{"phrase", "$phrase"}}, no_recovery, {}},
      {"save_recovery", {{"password", "pw"}, {"phrase", "not words"}}, "error Invalid recovery phrase: invalid number of words in phrase: 2", {}},
      {"save_recovery", {{"password", "pw"}, {"phrase", "$phrase"}}, "null", {}},
      {"restore_from_phrase", {{"phrase", "$other phrase"}}, "error Incorrect recovery phrase or corrupted file", {}},
      {"vault_status", {}, "true", {}},
      {"restore_from_phrase", {{"phrase", "$phrase"}}, "null", {"gauges total=1 human=1 agent=0 shared=0", "unlocked 1"}},
      {"vault_status", {}, "false", {}},
      {"check_vault_at", {{"path", dir_.string()}}, "true", {}},
      {"check_vault_at", {{"path", (env_.root() / "nowhere").string()}}, "false", {}},
      // The MCP clients' files, reached through the same surface; the hub hears nothing of them.
      {"configure_mcp_client", {}, arg_error("configure_mcp_client", "clientId", "command configure_mcp_client missing required key clientId"), {}},
      {"remove_mcp_client", {{"clientId", 7}}, arg_error("remove_mcp_client", "clientId", "invalid type: integer `7`, expected a string"), {}},
      {"configure_mcp_client", {{"clientId", "Cursor"}}, "error Unknown client: Cursor", {}},
      {"configure_mcp_client", {{"clientId", "cursor"}}, "null", {}},
      {"remove_mcp_client", {{"clientId", "cursor"}}, "null", {}},
  };
  for (const auto& s : steps) {
    // The call must come first: it fills names_, which reported() then needs to show the new id as
    // its alias.
    const std::string answer = call(s.name, s.args, s.remember_as);
    if (!s.answer.empty()) {
      EXPECT_EQ(answer, s.answer) << s.name << " " << s.args;
    }
    // Checked for every row, also for those whose answer is skipped. The failure text prints the
    // arguments with aliases, since call() substitutes in its own copy.
    EXPECT_EQ(reported(), s.reports) << s.name << " " << s.args;
  }
  // Counts the blanks and adds one, so 23 single blanks make 24 words.
  auto words = [](const std::string& phrase) { return std::count(phrase.begin(), phrase.end(), ' ') + 1; };
  EXPECT_EQ(words(names_["$phrase"]), 24);
  // The second phrase has to differ, otherwise the row that expects a well-formed but wrong phrase
  // to be refused would prove nothing.
  EXPECT_NE(names_["$phrase"], names_["$other phrase"]);
}

// One add and three reads make exactly four entries; the unlock adds none.
TEST_F(VaultCommands, TheAuditLogListsNewestFirstWithinItsLimit) {
  ASSERT_EQ(call("unlock_vault", {{"password", "pw"}}), "null");
  ASSERT_NE(call("add_secret", secret_args("a")), "");
  // Each read is logged separately, even when the same secret is read again.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(call("get_secret_fields", {{"name", "a"}}), R"({"token":"ghp_1"})");
  // Parses the answer's text, so an "error ..." answer throws here and fails the test.
  auto entries = [&](Json args) { return Json::parse(call("list_audit_log", std::move(args))); };
  // A negative limit means no limit, unlike 0, which gives an empty list in the session above.
  const Json all = entries({{"limit", -1}});
  ASSERT_EQ(all.size(), 4u) << all;
  // Leaving the limit out is allowed, and its default is large enough for these four.
  EXPECT_EQ(entries(Json::object()).size(), 4u);
  EXPECT_EQ(entries({{"limit", 2}}).size(), 2u);
  EXPECT_EQ(all[0]["action"], "read");
  EXPECT_EQ(all[0]["caller"], "ui");
  // The last entry is the oldest, the write made by add_secret.
  EXPECT_EQ(all[3]["action"], "write");
  // Ids must fall strictly from one entry to the next, so the order is checked even for entries
  // made within the same second.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i - 1]["id"], all[i]["id"]);
}

// The sockets follow the saved location, so lockmere-mcp keeps finding the vault.
TEST_F(VaultCommands, MovingTheVaultMovesItsSocketsAndItsLocation) {
  // The vault is unlocked first so that the later answers show what a refused move leaves alone
  // and what a completed one locks.
  ASSERT_EQ(call("unlock_vault", {{"password", "pw"}}), "null");
  const std::string moved_error = "error The vault location must be an absolute path, not \"moved\"";
  EXPECT_EQ(call("set_vault_location", {{"path", "moved"}}), moved_error);
  EXPECT_EQ(call("vault_status", {}), "false");  // refused before anything changed

  // A regular file in the place of a parent folder makes creating "file/v" fail with "Not a
  // directory", whatever rights the user has.
  ASSERT_TRUE(core::files::write_atomic(env_.root() / "file", "", 0600));
  EXPECT_EQ(call("set_vault_location", {{"path", (env_.root() / "file" / "v").string()}}),
            "error IO error: Not a directory");
  // The location is saved only by a move that succeeds; had it been saved here, the next start
  // would look in a folder that cannot exist.
  EXPECT_FALSE(fs::exists(env_.home() / ".lockmere-prefs.json"));

  // The "~" stands for the home folder, and what is stored and answered afterwards is the absolute
  // path.
  EXPECT_EQ(call("set_vault_location", {{"path", "~/moved"}}), "null");
  const fs::path moved = env_.home() / "moved";
  EXPECT_EQ(call("get_vault_path", {}), Json(moved.string()).dump());
  // Moving locks the vault, and the new folder holds none yet, hence locked and not initialized.
  EXPECT_EQ(call("vault_status", {}), "true");
  EXPECT_EQ(call("is_vault_initialized", {}), "false");
  // The folder is looked for where a move would put the vault, not below the working directory.
  ASSERT_TRUE(core::files::write_atomic(moved / "vault.ks", "", 0600));
  // With the home folder as working directory, a lookup relative to it would find "moved". The
  // answer false for that path therefore proves that it is not used. The planted vault.ks is
  // empty: its presence alone is enough for true.
  const fs::path cwd = fs::current_path();
  fs::current_path(env_.home());
  EXPECT_EQ(call("check_vault_at", {{"path", "~/moved"}}), "true");
  EXPECT_EQ(call("check_vault_at", {{"path", "moved"}}), "false");
  // The working directory belongs to the whole process, so it is put back before other tests run.
  fs::current_path(cwd);
  fs::remove(moved / "vault.ks");
  EXPECT_EQ(core::files::read_file(env_.home() / ".lockmere-prefs.json").value(),
            core::json::pretty(Json{{"vault_path", moved.string()}}));
  using lockmere::testing::request_reply;
  // The mcp.sock reply tells only whether the vault is locked; canvas.sock adds a count, which is
  // 0 while locked.
  EXPECT_EQ(request_reply(moved / "mcp.sock", R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":true}})");
  EXPECT_EQ(request_reply(moved / "canvas.sock", R"({"cmd":"vault_status"})"),
            R"({"ok":true,"data":{"locked":true,"secret_count":0}})");
  // The old sockets must be gone, or a client could go on talking to the folder the vault has
  // left.
  EXPECT_FALSE(fs::exists(dir_ / "mcp.sock"));
  EXPECT_FALSE(fs::exists(dir_ / "canvas.sock"));

  // Back again: the first folder's vault is still there.
  EXPECT_EQ(call("set_vault_location", {{"path", dir_.string()}}), "null");
  EXPECT_EQ(call("is_vault_initialized", {}), "true");
  EXPECT_EQ(request_reply(dir_ / "mcp.sock", R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":true}})");
}

// Whoever can write to the target folder can plant a link at one of the
// vault's names at any time, and a link already there takes the database's
// writes out of the folder: such a move is refused and the vault stays.
TEST_F(VaultCommands, AMoveRefusesAFolderOthersCanPlantIn) {
  // Unlocked first, so that the status check in the loop would notice a refusal that locked the
  // vault on its way.
  ASSERT_EQ(call("unlock_vault", {{"password", "pw"}}), "null");
  // The planted links point in here; the folder must still be empty at the end, which shows that
  // nothing was written through them.
  const fs::path outside = env_.root() / "outside";
  fs::create_directory(outside);
  struct Case {
    mode_t mode;
    const char* link;   // a vault file's name planted as a link to a file outside; none: nothing
    std::string reply;  // "@" stands for the target folder
  };
  const std::string writable = "error @ is writable by other users; the vault needs a folder only you can write to";
  const std::string link = " is a symbolic link; the vault keeps only its own files there";
  // The first three rows show that write access for the group alone is enough to refuse, and that
  // the sticky bit in 01777 does not excuse it. The rows with 0700 pass that test, so only the
  // link can be the reason.
  const std::vector<Case> cases = {
      {0777, nullptr, writable},
      {0770, nullptr, writable},
      {01777, nullptr, writable},
      {0700, "metadata.db-journal", "error @/metadata.db-journal" + link},
      {0700, "metadata.db-wal", "error @/metadata.db-wal" + link},
      {0700, "metadata.db", "error @/metadata.db" + link},
      {0700, "vault.ks", "error @/vault.ks" + link},
      {0700, "mcp.sock", "error @/mcp.sock" + link},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // A fresh folder for each case, so no mode or link carries over to the next.
    const fs::path target = env_.root() / ("target-" + std::to_string(i));
    fs::create_directory(target);
    ::chmod(target.c_str(), c.mode);
    // The link's target does not exist, so the refusal has to come from looking at the link
    // itself; following it would find nothing.
    if (c.link) fs::create_symlink(outside / c.link, target / c.link);
    std::string expected = c.reply;
    // Puts the real path in place of the single "@": case 3 expects "error
    // <root>/target-3/metadata.db-journal is a symbolic link" and so on.
    expected.replace(expected.find('@'), 1, target.string());
    EXPECT_EQ(call("set_vault_location", {{"path", target.string()}}), expected) << i;
    EXPECT_EQ(call("get_vault_path", {}), Json(dir_.string()).dump()) << i;
    EXPECT_EQ(call("vault_status", {}), "false") << i << ": the refusal locked the vault";
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(env_.home() / ".lockmere-prefs.json"));
  // A folder of the user's own that others may only read takes the vault.
  const fs::path shared = env_.root() / "readable";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0755);
  // With 0755 the group and others can read but not write, so the same command now succeeds.
  EXPECT_EQ(call("set_vault_location", {{"path", shared.string()}}), "null");
}

}  // namespace
}  // namespace lockmere::app
