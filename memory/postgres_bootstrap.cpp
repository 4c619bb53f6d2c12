// The first-run database: role, database, extensions and grants. Every
// connection goes to the app's own socket folder, never over TCP, where
// another program could hold the port and collect the role's password: the
// superuser has no password and is reached over that socket only, and the
// probe logs in there as the role, as the memory server does.

#include <string>
#include <utility>
#include <vector>

#include "core/pg/connection.hpp"
#include "core/pg/literal.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "memory/postgres_log.hpp"

namespace neurovel::postgres {

namespace {

core::Result<core::pg::Connection> superuser(const std::string& database) {
  return core::pg::Connection::open_params(
      {{"host", socket_dir().string()}, {"port", std::to_string(kPort)}, {"user", "postgres"}, {"dbname", database}});
}

// The role's login is not enough: a run cut short before "uuid-ossp" must
// be finished by the next one.
bool bootstrapped(const std::string& password) {
  auto probe = core::pg::Connection::open_params({{"host", socket_dir().string()},
                                                  {"port", std::to_string(kPort)},
                                                  {"user", "neurovel"},
                                                  {"password", password},
                                                  {"dbname", "neurovel"}});
  if (!probe) return false;
  auto found = probe->query("SELECT 1 FROM pg_extension WHERE extname = 'uuid-ossp'");
  return found && !found->empty();
}

core::Status role_and_database(const std::string& password) {
  auto admin = superuser("postgres");
  if (!admin) return core::fail("Cannot connect as superuser (postgres): " + admin.error().message());
  if (auto made = admin->execute(core::pg::create_role_if_missing("neurovel", password)); !made) return made;
  auto exists = admin->query("SELECT EXISTS(SELECT 1 FROM pg_database WHERE datname = 'neurovel')");
  if (!exists) return std::unexpected(exists.error());
  if (exists->size() != 1) return core::fail("unexpected answer to the database check");
  if (exists->text(0, 0) != "t")
    if (auto made = admin->execute("CREATE DATABASE neurovel OWNER neurovel"); !made) return made;
  return admin->execute("GRANT ALL PRIVILEGES ON DATABASE neurovel TO neurovel");
}

core::Status extensions(const Log& log) {
  auto db = superuser("neurovel");
  if (!db) return std::unexpected(db.error());
  if (auto vector = db->execute("CREATE EXTENSION IF NOT EXISTS vector"); !vector)
    log.line("pgvector extension warning: " + vector.error().message() + " (continuing)");
  if (auto uuid = db->execute("CREATE EXTENSION IF NOT EXISTS \"uuid-ossp\""); !uuid) return uuid;
  return db->execute("GRANT ALL ON SCHEMA public TO neurovel");
}

}  // namespace

core::Status bootstrap_db(const Context& context) {
  Log log(context);
  const std::string password = config::get_database_password();
  if (bootstrapped(password)) {
    log.line("Database already bootstrapped");
    return {};
  }
  log.line("Running first-run database bootstrap...");
  if (auto done = role_and_database(password); !done) return done;
  if (auto done = extensions(log); !done) return done;
  log.line("Bootstrap complete");
  return {};
}

}  // namespace neurovel::postgres
