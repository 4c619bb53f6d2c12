// Neurovel's own PostgreSQL for real: Debian's server copied into the app's
// tree, its cluster made and secured, started and stopped by the runtime,
// bootstrapped, dumped and restored. One cluster for the whole executable;
// the cases run in order (the bootstrap's first run comes first).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/step_sleeper.hpp"
#include "memory/app.hpp"
#include "memory/commands.hpp"
#include "memory/sidecar.hpp"
#include "sidecar-kit/api_client.hpp"
#include "sidecar-kit/tls.hpp"
#include "core/pg/connection.hpp"
#include "core/proc/process.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/backup.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"
#include "memory-server/tests/old_database.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;

// Quotes and dollar signs, the dollar tag the role block would use among them.
const std::string kPassword = "it's $1 $role$ \"q\"";

// One environment for the whole executable: Cluster::SetUp fills it and TearDown empties it. The
// Backup fixture reads isolated->root() while it is being constructed, which works because gtest
// sets up global environments before it constructs a fixture.
std::unique_ptr<core::testing::IsolatedEnv> isolated;

// Each step of SetUp rests on the one before: the network namespace, the isolated settings, the
// installed binaries, the cluster made with them, then the running server. An ASSERT ends SetUp at
// the first step that fails, with that step's own message.
class Cluster : public ::testing::Environment {
 public:
  void SetUp() override {
    auto inside = core::testing::enter_pg_namespace();
    ASSERT_TRUE(inside) << inside.error().message();
    isolated = std::make_unique<core::testing::IsolatedEnv>();
    // This has to come before the installation, because pg_base_dir() and pg_data_dir() follow the
    // data_dir setting. Set later, the server would be copied to one place and looked for in
    // another.
    ASSERT_TRUE(config::update([](core::json::Json& c) {
      c["data_dir"] = (isolated->root() / "Neurovel").string();
      c["database_password"] = kPassword;
    }));
    auto installed = testing::install_debian_postgres(postgres::pg_base_dir());
    ASSERT_TRUE(installed) << installed.error().message();
    auto made = testing::init_cluster();
    ASSERT_TRUE(made) << made.error().message();
    auto started = postgres::start();
    ASSERT_TRUE(started) << started.error().message();
  }
  // The server is stopped while the settings that lead to its cluster are still in place; after
  // the reset, stop() would no longer look in the same folder.
  void TearDown() override {
    (void)postgres::stop();
    isolated.reset();
  }
};
// This runs during static initialization, so the environment is registered before the tests start.
// gtest takes ownership of the object, so it must not be deleted here.
const auto* const kCluster = ::testing::AddGlobalTestEnvironment(new Cluster);

// Hands back the result unchecked, since several cases expect the login to fail: before the
// bootstrap, with a password that was not taken over, and while the server is down.
core::Result<core::pg::Connection> as_role(const std::string& password) {
  return core::pg::Connection::open_params({{"host", "localhost"},
                                            {"port", "5432"},
                                            {"user", "neurovel"},
                                            {"password", password},
                                            {"dbname", "neurovel"}});
}

// A host that is a directory path makes libpq connect through the Unix socket in that directory.
// No password is given here, and SuperuserIsRefusedOverTcp shows the same user turned away over
// TCP for want of one.
core::pg::Connection as_superuser() {
  auto c = core::pg::Connection::open_params(
      {{"host", postgres::socket_dir().string()}, {"port", "5432"}, {"user", "postgres"}, {"dbname", "neurovel"}});
  EXPECT_TRUE(c) << c.error().message();
  return std::move(*c);
}

// gtest builds a new fixture for each case, so lines_ starts empty every time, while the cluster,
// the role and the tables carry over from one case to the next.
class Postgres : public ::testing::Test {
 protected:
  Postgres() {
    context_.write_error = [this](std::string_view line) { lines_.emplace_back(line); };
  }
  postgres::Context context_;
  std::vector<std::string> lines_;
};

TEST_F(Postgres, BootstrapFreshThenAgain) {
  // The login fails on the new cluster, so its success further down is the work of the bootstrap
  // and not of something that was already there.
  ASSERT_FALSE(as_role(kPassword));
  auto done = postgres::bootstrap_db(context_);
  ASSERT_TRUE(done) << done.error().message();
  // Debian's server here has no pgvector: one warning, and the rest runs.
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0], "[postgres] Running first-run database bootstrap...\n");
  // The middle of the warning is the server's own text, so only the runtime's prefix and suffix
  // and the extension's name are checked.
  EXPECT_TRUE(lines_[1].starts_with("[postgres] pgvector extension warning: ")) << lines_[1];
  EXPECT_TRUE(lines_[1].ends_with(" (continuing)\n")) << lines_[1];
  EXPECT_NE(lines_[1].find("vector"), std::string::npos) << lines_[1];
  EXPECT_EQ(lines_[2], "[postgres] Bootstrap complete\n");

  auto role = as_role(kPassword);
  ASSERT_TRUE(role) << role.error().message();
  // One row answers two questions: column 0 is the owner of the database and column 1 the number
  // of uuid-ossp extensions, compared as text.
  auto owner = role->query(
      "SELECT pg_get_userbyid(datdba), (SELECT count(*) FROM pg_extension WHERE extname = 'uuid-ossp') FROM "
      "pg_database WHERE datname = 'neurovel'");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->text(0, 0), "neurovel");
  EXPECT_EQ(owner->text(0, 1), "1");
  // Since PostgreSQL 15 an ordinary role may not create tables in the public schema by default, so
  // this fails without the right grant or ownership. The table is not dropped again and is
  // therefore part of the dumps that later cases make.
  EXPECT_TRUE(role->query("CREATE TABLE grant_check (id int)")) << "the schema grant";

  lines_.clear();
  ASSERT_TRUE(postgres::bootstrap_db(context_));
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Database already bootstrapped\n"});
}

// Taking the extension away makes a database whose role exists but whose setup is incomplete. The
// password in the settings is changed for the length of the run, so that a bootstrap that reset
// the role's password would show up in the logins below.
TEST_F(Postgres, HalfDoneRunIsRepairedAndAnExistingRoleKeepsItsPassword) {
  ASSERT_TRUE(as_superuser().execute("DROP EXTENSION \"uuid-ossp\""));
  ASSERT_TRUE(config::update([](core::json::Json& c) { c["database_password"] = "changed"; }));
  auto done = postgres::bootstrap_db(context_);
  // Put back before the result is checked: an ASSERT leaves the case at once, and the later cases
  // would then run with the wrong password in the settings.
  ASSERT_TRUE(config::update([](core::json::Json& c) { c["database_password"] = kPassword; }));
  ASSERT_TRUE(done) << done.error().message();
  // Only the first and last lines are compared, which leaves room for warnings between them.
  EXPECT_EQ(lines_.front(), "[postgres] Running first-run database bootstrap...\n");
  EXPECT_EQ(lines_.back(), "[postgres] Bootstrap complete\n");
  EXPECT_FALSE(as_role("changed"));
  auto role = as_role(kPassword);
  ASSERT_TRUE(role);
  auto found = role->query("SELECT 1 FROM pg_extension WHERE extname = 'uuid-ossp'");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 1u);
}

TEST_F(Postgres, SuperuserIsRefusedOverTcp) {
  auto tcp = core::pg::Connection::open_params(
      {{"host", "localhost"}, {"port", "5432"}, {"user", "postgres"}, {"dbname", "postgres"}});
  // The connection gives no password, so an error that speaks of one shows that the server asked
  // for it. A rule that trusted local TCP connections would let this login through.
  ASSERT_FALSE(tcp);
  EXPECT_NE(tcp.error().message().find("password"), std::string::npos) << tcp.error().message();
  auto listening = as_superuser().query("SHOW listen_addresses");
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->text(0, 0), "localhost");
}

// The stop, the sleep and the start all write into the one events list, so a single comparison
// checks their order. Left at its default, start_answer is a success; a case sets it to a failure
// before the import to see what becomes of it.
struct Recorded {
  std::vector<std::string> events;
  core::Status start_answer;
};

class RecordingSleeper : public core::Sleeper {
 public:
  explicit RecordingSleeper(Recorded& r) : r_(r) {}
  // The method is const, as the base class demands, yet may add to the events because r_ is a
  // reference to an object outside this one. It returns at once, so the pause in a restore costs
  // the tests no time.
  bool sleep_for(std::chrono::milliseconds delay, std::stop_token) const override {
    r_.events.push_back("sleep " + std::to_string(delay.count()));
    return true;
  }

 private:
  Recorded& r_;
};

// Needs the role and the uuid-ossp extension from the bootstrap. The notes table is made anew
// before each case, so rows that one case deletes or changes do not reach the next.
class Backup : public Postgres {
 protected:
  void SetUp() override {
    auto role = as_role(kPassword);
    ASSERT_TRUE(role) << role.error().message();
    // The bodies are picked to trip up careless quoting: the doubled quote is stored as "it's
    // two", and '$3$' looks like a dollar-quote tag. The uid default calls a function of
    // uuid-ossp, so the dumped table depends on that extension.
    ASSERT_TRUE(role->execute(
        "DROP TABLE IF EXISTS notes; CREATE TABLE notes (id int PRIMARY KEY, body text, uid uuid DEFAULT "
        "uuid_generate_v4()); INSERT INTO notes (id, body) VALUES (1, 'one'), (2, 'it''s two'), (3, '$3$')"));
  }
  std::vector<std::string> bodies() {
    auto role = as_role(kPassword);
    EXPECT_TRUE(role);
    auto rows = role->query("SELECT body FROM notes ORDER BY id");
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<std::string> out;
    // A failed query gives an empty list, since the loop tests rows before it asks for the size.
    // The comparison in the case then fails instead of reading a result that is not there.
    for (std::size_t i = 0; rows && i < rows->size(); ++i) out.push_back(rows->text(i, 0));
    return out;
  }
  // The callbacks hold the fixture's this pointer and read start_answer only when start is called,
  // so a case can set the answer at any time before the import.
  backup::ServerControl control() {
    return {.stop = [this] { recorded_.events.push_back("stop"); },
            .start =
                [this] {
                  recorded_.events.push_back("start");
                  return recorded_.start_answer;
                },
            .sleeper = &sleeper_};
  }
  // The real memory server, supervised on this cluster as the app does it.
  void start_server() {
    const auto& profile = config::profile();
    const sidecar_kit::tls::Environment quiet{.print_line = [](std::string_view) {}};
    ASSERT_TRUE(sidecar_kit::tls::generate_credentials(profile, quiet));
    ASSERT_TRUE(config::update([](core::json::Json& c) { c["port"] = core::companion::testing::free_port(); }));
    auto context = sidecar::context(fs::path(NEUROVEL_SERVER_EXE).parent_path());
    context.sleeper = &backoff_;
    context.write_error = [](std::string_view) {};
    server_.emplace(std::move(context));
    ASSERT_TRUE(server_->start());
    // A successful start does not yet mean that requests are answered, so the helper returns only
    // after /stats has given a JSON object.
    ASSERT_TRUE(core::testing::eventually([this] { return server_answers(); }));
  }
  // Most cases use the recording control and start no server, hence the test. A server that was
  // started is stopped here even when its case ended early on a failed ASSERT.
  void TearDown() override {
    if (server_) server_->stop();
  }
  core::Result<core::json::OrderedJson> server_get(std::string_view path) {
    using namespace std::chrono_literals;
    const auto& profile = config::profile();
    return sidecar_kit::api::call(profile, sidecar_kit::api::server_request(profile, "GET", path, 5s));
  }
  // A failed request and a reply that is not an object both count as "not yet", so that
  // eventually() can ask again instead of failing on the first refused connection.
  bool server_answers() {
    auto reply = server_get("/stats");
    return reply.has_value() && reply->is_object();
  }
  // Once the server has reached its database and made every capture a memory.
  bool server_caught_up() {
    auto reply = server_get("/pipeline/status");
    // The default of -1 keeps a reply without the field from passing as zero pending captures.
    return reply.has_value() && reply->is_object() && reply->value("pending_bronze", -1) == 0;
  }
  // One of the app's database commands, with the server above.
  core::shell::CommandResult command(const char* name, const std::string& path) {
    App app{.profile = config::profile(), .sidecar = *server_};
    for (const auto& entry : postgres_commands(app))
      if (std::string_view(entry.name) == name)
        return entry.handler(core::shell::Args(name, core::json::Json{{"path", path}}));
    return std::unexpected(std::string("no command ") + name);
  }

  // The folder does not exist at first, lies two levels deep and has a space in its name, so an
  // export has to create it and pass the path on in one piece. Its path is the same for every
  // Backup case.
  fs::path dir_ = isolated->root() / "backups here" / "nested";
  Recorded recorded_;
  // Binds to recorded_, so it must be declared after it.
  RecordingSleeper sleeper_{recorded_};
  core::testing::StepSleeper backoff_{100};
  // Declared after backoff_, which its context points to: members are destroyed in reverse order,
  // so the server goes before the sleeper it uses.
  std::optional<sidecar::Sidecar> server_;
};

TEST_F(Backup, ExportChangeRestoreBringsTheRowsBack) {
  const std::string path = (dir_ / "neurovel-1.sql").string();
  auto saved = backup::export_database(path);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, "Backup saved to " + path);
  // Readable and writable by the owner only, since the dump holds the user's data in plain text.
  EXPECT_EQ(core::testing::file_mode(path), 0600u);
  // Counts the entries of a folder that the other Backup cases write to as well, so it holds only
  // while this case is the first of them to run.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";

  // Rows 1 and 2 are deleted and row 3 is altered, so the restore has to bring back missing rows
  // and also undo a change in a table that still exists.
  ASSERT_TRUE(as_role(kPassword)->execute("DELETE FROM notes WHERE id < 3; UPDATE notes SET body = 'x'"));
  auto restored = backup::import_database(path, control());
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(*restored, "Database restored successfully. Sidecar is restarting.");
  EXPECT_EQ(recorded_.events, (std::vector<std::string>{"stop", "sleep 1000", "start"}));
  EXPECT_EQ(bodies(), (std::vector<std::string>{"one", "it's two", "$3$"}));
}

TEST_F(Backup, BrokenFileLeavesTheDataUnchangedAndAnswersPsqlsError) {
  fs::create_directories(dir_);
  const std::string path = (dir_ / "broken.sql").string();
  // The first statement is valid and would empty the table; the error comes only with the second.
  // Unchanged rows therefore show that the file is applied as a whole or not at all.
  ASSERT_TRUE(core::files::write_atomic(path, "DELETE FROM notes;\nTHIS IS NOT SQL;\n", 0600));
  auto restored = backup::import_database(path, control());
  ASSERT_FALSE(restored);
  EXPECT_NE(restored.error().message().find("syntax error"), std::string::npos) << restored.error().message();
  // The same three steps as after a good restore: a failed one must not leave the app without its
  // memory server.
  EXPECT_EQ(recorded_.events, (std::vector<std::string>{"stop", "sleep 1000", "start"}));
  EXPECT_EQ(bodies(), (std::vector<std::string>{"one", "it's two", "$3$"}));
}

// Tells failures found before the server is stopped, which leave events empty, from one that comes
// after psql has succeeded.
TEST_F(Backup, RestoreFailuresAroundPsql) {
  const std::string missing = (dir_ / "nothing.sql").string();
  auto none = backup::import_database(missing, control());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "File not found: " + missing);
  EXPECT_TRUE(recorded_.events.empty()) << "the server is left running";

  // A named pipe would hold psql until a writer came, with the server stopped.
  fs::create_directories(dir_);
  const std::string fifo = (dir_ / "pipe.sql").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = backup::import_database(fifo, control());
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().message(), "Not a regular file: " + fifo);
  EXPECT_TRUE(recorded_.events.empty()) << "the server is left running";

  fs::create_directories(dir_);
  const std::string path = (dir_ / "fine.sql").string();
  ASSERT_TRUE(core::files::write_atomic(path, "SELECT 1;\n", 0600));
  // The file itself is valid, so the only thing left to fail is the start, and its error must
  // reach the caller even though the restore worked.
  recorded_.start_answer = core::fail("neurovel-server not found");
  auto unstarted = backup::import_database(path, control());
  ASSERT_FALSE(unstarted);
  EXPECT_EQ(unstarted.error().message(), "neurovel-server not found");
}

// A file that psql runs without an error but that leaves the memory server
// without its schema or a table it had is refused, and nothing of it stays.
TEST_F(Backup, AFileThatTakesTheServersTablesAwayRestoresNothing) {
  // Tables with a single column will do, because the last import below passes with such a memories
  // table in place.
  ASSERT_TRUE(as_role(kPassword)->execute("CREATE TABLE memories (id int); CREATE TABLE specs (id int)"));
  // Each file runs without an SQL error, so the refusal comes from a look at what is left.
  // Dropping one table names that table, an emptied schema names both, and a schema that is gone
  // has a message of its own.
  struct Case {
    const char* sql;
    const char* says;
  } cases[] = {
      {"DELETE FROM notes; DROP TABLE memories;", "lacks the table(s) memories that the memory server needs"},
      {"DROP SCHEMA public CASCADE; CREATE SCHEMA public;", "lacks the table(s) memories, specs"},
      {"DROP SCHEMA public CASCADE;", "has no schema public"},
  };
  fs::create_directories(dir_);
  const std::string path = (dir_ / "drops.sql").string();
  for (const auto& [sql, says] : cases) {
    SCOPED_TRACE(sql);
    // The loop stays within one fixture, so the events of the previous file would otherwise be
    // added to those of this one.
    recorded_.events.clear();
    ASSERT_TRUE(core::files::write_atomic(path, sql, 0600));
    auto restored = backup::import_database(path, control());
    ASSERT_FALSE(restored);
    EXPECT_NE(restored.error().message().find(says), std::string::npos) << restored.error().message();
    EXPECT_EQ(recorded_.events, (std::vector<std::string>{"stop", "sleep 1000", "start"}));
    // The unchanged rows are also what the next round starts from: the second file is told that
    // memories is lacking only because the first file's DROP TABLE was undone.
    EXPECT_EQ(bodies(), (std::vector<std::string>{"one", "it's two", "$3$"}));
  }
  // A file that keeps what was there restores as before: a table that was
  // not there is not asked for.
  ASSERT_TRUE(as_role(kPassword)->execute("DROP TABLE specs"));
  // With specs dropped beforehand, only memories has to survive. The import is accepted and its
  // DELETE takes effect, which leaves rows 2 and 3.
  ASSERT_TRUE(core::files::write_atomic(path, "DELETE FROM notes WHERE id = 1;", 0600));
  EXPECT_TRUE(backup::import_database(path, control()));
  EXPECT_EQ(bodies(), (std::vector<std::string>{"it's two", "$3$"}));
  // The cases that follow start the real memory server on this same database, where it would
  // otherwise meet this one-column table.
  ASSERT_TRUE(as_role(kPassword)->execute("DROP TABLE memories"));
}

TEST_F(Backup, ExportWithAWrongPasswordAnswersPgDumpsErrorAndLeavesNoFile) {
  ASSERT_TRUE(config::update([](core::json::Json& c) { c["database_password"] = "wrong"; }));
  const std::string path = (isolated->root() / "refused" / "refused.sql").string();
  auto saved = backup::export_database(path);
  // The right password goes back before the first check, so that a failed ASSERT cannot leave the
  // wrong one for the cases that follow.
  ASSERT_TRUE(config::update([](core::json::Json& c) { c["database_password"] = kPassword; }));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("password authentication failed"), std::string::npos)
      << saved.error().message();
  // The folder must exist and be empty: the export created it before pg_dump was refused and left
  // no partial file behind.
  EXPECT_TRUE(fs::is_empty(isolated->root() / "refused"));
}

// Through the commands, with the real memory server supervised on this
// cluster: the restore takes it down and brings a new one up.
TEST_F(Backup, CommandsRestoreUnderTheRealServerAndRestartIt) {
  ASSERT_NO_FATAL_FAILURE(start_server());
  // Kept for comparison after the import: a different pid proves a new process, where an answer to
  // a request could also come from a server that was never stopped.
  const pid_t before = *server_->pid();

  const std::string path = (dir_ / "through-commands.sql").string();
  auto saved = command("export_database", path);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Backup saved to " + path);
  ASSERT_TRUE(as_role(kPassword)->execute("DELETE FROM notes"));

  auto restored = command("import_database", path);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(*restored, "Database restored successfully. Sidecar is restarting.");
  ASSERT_TRUE(server_->pid());
  EXPECT_NE(*server_->pid(), before);
  // The command returns once the new process has been started, which may be before it answers, so
  // this waits.
  EXPECT_TRUE(core::testing::eventually([this] { return server_answers(); }));
  EXPECT_EQ(bodies(), (std::vector<std::string>{"one", "it's two", "$3$"}));
}

// A backup made while an older server's captures held the vault's values,
// restored after the upgrade's first start had withheld them: the restored
// captures and memories lose the values too, and the tables' files keep none.
TEST_F(Backup, ABackupFromBeforeTheUpgradeRestoresWithoutTheVaultsValues) {
  {
    auto role = as_role(kPassword);
    ASSERT_TRUE(role) << role.error().message();
    // The tables as an older server left them, for those an earlier case's server made.
    ASSERT_TRUE(role->execute("DROP TABLE IF EXISTS memories, captures, specs, tasks, schema_steps CASCADE"));
    ASSERT_NO_FATAL_FAILURE(testing::store_old_database(*role));
  }
  const std::string path = (dir_ / "before-the-upgrade.sql").string();
  auto saved = backup::export_database(path);
  ASSERT_TRUE(saved) << saved.error().message();
  // Makes sure the dump really holds the value. Without this, finding none after the restore would
  // prove nothing.
  ASSERT_NE(core::files::read_file(path).value_or("").find("s3cr3t-read"), std::string::npos);

  // Started only after the export, because this first start rewrites the old captures and the
  // backup has to date from before that.
  ASSERT_NO_FATAL_FAILURE(start_server());
  ASSERT_TRUE(core::testing::eventually([this] { return server_caught_up(); }));
  {
    auto role = as_role(kPassword);
    ASSERT_TRUE(role) << role.error().message();
    ASSERT_EQ(testing::column(*role, "SELECT count(*)::text FROM captures WHERE body LIKE '%s3cr3t%'"),
              std::vector<std::string>{"0"})
        << "the upgrade's first start withholds them";
  }

  auto restored = command("import_database", path);
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(core::testing::eventually([this] { return server_caught_up(); }));
  auto role = as_role(kPassword);
  ASSERT_TRUE(role) << role.error().message();
  testing::expect_withheld(*role);

  // With the memory server stopped nothing of it writes any more, and the checkpoint then flushes
  // changed pages to disk, so the files read below show the current state of the tables.
  server_->stop();
  ASSERT_TRUE(as_superuser().execute("CHECKPOINT"));
  // Searches the raw files, since PostgreSQL keeps old row versions on disk after an UPDATE or
  // DELETE until they are cleaned away. A query would not see them, but the value would still be
  // there.
  EXPECT_EQ(testing::database_files(*role, postgres::pg_data_dir()).find("s3cr3t"), std::string::npos);
}

TEST_F(Postgres, StopThenStartAgain) {
  ASSERT_TRUE(postgres::start(context_));
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Already running on port 5432\n"});
  lines_.clear();
  ASSERT_TRUE(postgres::stop(context_));
  EXPECT_EQ(lines_, (std::vector<std::string>{"[postgres] Stopping Postgres...\n", "[postgres] Postgres stopped\n"}));
  // Proves that the server is really down and that the line saying so is not the only effect of
  // the stop.
  EXPECT_FALSE(as_role(kPassword));
  lines_.clear();
  // pg_ctl 15 says "PID file ... does not exist": neither text that keeps
  // a stop quiet, so it is warned about, and the stop still succeeds.
  ASSERT_TRUE(postgres::stop(context_));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(lines_[1].starts_with("[postgres] pg_ctl stop warning: pg_ctl: PID file")) << lines_[1];
  lines_.clear();
  // The bootstrap does not start a server. It cannot find out that the database is already set up
  // either, so it announces a first run and then fails on the superuser connection.
  auto unbootstrapped = postgres::bootstrap_db(context_);
  ASSERT_FALSE(unbootstrapped);
  EXPECT_TRUE(unbootstrapped.error().message().starts_with("Cannot connect as superuser (postgres): "))
      << unbootstrapped.error().message();
  EXPECT_EQ(lines_, std::vector<std::string>{"[postgres] Running first-run database bootstrap...\n"});
  lines_.clear();
  auto started = postgres::start(context_);
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_EQ(lines_, (std::vector<std::string>{"[postgres] Starting Postgres...\n", "[postgres] Postgres is up on port 5432\n"}));
  EXPECT_TRUE(as_role(kPassword));
}

// A server an earlier version left running has its socket in the cluster
// folder, where nothing of the app looks any more: the start stops it and
// starts it again with the socket in the app's own folder.
TEST_F(Postgres, AServerWithItsSocketInTheClusterIsStartedAgainWithItInItsFolder) {
  ASSERT_TRUE(postgres::stop(context_));
  const fs::path conf = postgres::pg_data_dir() / "postgresql.conf";
  auto text = core::files::read_file(conf);
  ASSERT_TRUE(text);
  // PostgreSQL uses the last entry when a setting appears more than once in the file, so the
  // appended line overrides an earlier one.
  ASSERT_TRUE(core::files::write_atomic(
      conf, *text + "unix_socket_directories = '" + postgres::pg_data_dir().string() + "'\n", 0600));
  // Started with pg_ctl directly, since postgres::start() would put the socket in the app's
  // folder. The -w option makes pg_ctl wait for the server, so the socket exists when the checks
  // below look for it.
  auto by_hand = postgres::pg_command("pg_ctl");
  by_hand.argv.insert(by_hand.argv.end(), {"start", "-D", postgres::pg_data_dir().string(), "-l",
                                           (postgres::pg_data_dir() / "postgres.log").string(), "-w", "-s"});
  auto done = core::proc::run(by_hand);
  ASSERT_TRUE(done && done->status.success()) << (done ? done->err : done.error().message());
  ASSERT_TRUE(fs::exists(postgres::pg_data_dir() / ".s.PGSQL.5432"));
  ASSERT_FALSE(fs::exists(postgres::socket_dir() / ".s.PGSQL.5432"));

  lines_.clear();
  auto started = postgres::start(context_);
  ASSERT_TRUE(started) << started.error().message();
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.front(), "[postgres] Restarting Postgres with its socket in " + postgres::socket_dir().string() + "\n");
  EXPECT_EQ(lines_.back(), "[postgres] Postgres is up on port 5432\n");
  EXPECT_TRUE(fs::exists(postgres::socket_dir() / ".s.PGSQL.5432"));
  EXPECT_FALSE(fs::exists(postgres::pg_data_dir() / ".s.PGSQL.5432"));
  auto conf_after = core::files::read_file(conf);
  ASSERT_TRUE(conf_after);
  // The line must be gone from the file as well; left there, it would still name the cluster
  // folder for a server started without an override.
  EXPECT_EQ(conf_after->find("unix_socket_directories = '" + postgres::pg_data_dir().string()), std::string::npos);
  // The bootstrap connects as superuser, so its success shows that the server can be reached
  // through the new socket.
  EXPECT_TRUE(postgres::bootstrap_db(context_));
}

// pg_ctl -w looks at a starting server only every 100 ms: the start goes on
// once the server says it is ready, here while a pg_ctl that lingers after
// its own wait still runs.
TEST_F(Postgres, StartGoesOnOnceTheServerIsReadyWithoutWaitingForPgCtl) {
  ASSERT_TRUE(postgres::stop(context_));
  const fs::path bin = postgres::pg_base_dir() / "bin";
  fs::rename(bin / "pg_ctl", bin / "pg_ctl.real");
  // The wrapper writes down its own pid, runs the real pg_ctl and passes on a failure. The exec
  // then turns the same process into a sleep, so the pid in the file still names it while it
  // lingers for up to 30 seconds.
  ASSERT_TRUE(core::files::write_atomic(
      bin / "pg_ctl", "#!/bin/sh\necho $$ > \"$0.pid\"\n\"$0.real\" \"$@\" || exit $?\nexec sleep 30\n", 0755));
  lines_.clear();
  auto started = postgres::start(context_);
  auto wrapper = core::files::read_file(bin / "pg_ctl.pid");
  const pid_t pid = wrapper ? std::atoi(wrapper->c_str()) : 0;
  // Signal 0 is not delivered and only tells whether the process exists. The test for a pid above
  // 0 matters here and on the next line, because kill with 0 addresses the whole process group of
  // the test.
  const bool lingering = pid > 0 && ::kill(pid, 0) == 0;
  if (pid > 0) ::kill(pid, SIGKILL);
  // Restored before any check can end the case, since the stop in Cluster::TearDown runs pg_ctl
  // too.
  fs::rename(bin / "pg_ctl.real", bin / "pg_ctl");
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_TRUE(lingering) << "the start waited for pg_ctl to end";
  EXPECT_EQ(lines_, (std::vector<std::string>{"[postgres] Starting Postgres...\n", "[postgres] Postgres is up on port 5432\n"}));
  EXPECT_TRUE(as_role(kPassword));
}

}  // namespace
}  // namespace neurovel
