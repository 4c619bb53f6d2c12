// export_database and import_database on 100 000 memories, against pg_dump
// and psql run by hand with the same arguments on the same cluster, in the
// same run: the median of eight rounds each, import less its fixed 1 s pause.
// Goal: at most 1.1 times the tools' own time. In a private namespace as
// `nobody` (PostgreSQL refuses root), with a home of its own.

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/stats.hpp"
#include "core/base/sleeper.hpp"
#include "core/pg/connection.hpp"
#include "core/proc/process.hpp"
#include "core/testing/pg_namespace.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/backup.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "memory/tests/postgres_tree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace neurovel;

// Even, so each side goes first in four rounds; bench::median then picks the fifth smallest of the
// eight samples.
constexpr int kRounds = 8;
constexpr int kMemories = 100000;

// Wall time of one run of `work`. A failed run ends the whole program with 1 instead of becoming a
// sample, since a tool that gives up early would look fast.
double seconds(const std::function<bool()>& work) {
  auto start = std::chrono::steady_clock::now();
  if (!work()) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one PostgreSQL tool to its end; true only when it could be run and exited with success.
// `password` is set for the client that logs in as neurovel over localhost, and left out for the
// one that goes through the socket as postgres.
bool by_hand(std::vector<std::string> args, bool password) {
  core::proc::Options tool{.argv = std::move(args)};
  // The tools come from the installed tree, so the loader is pointed at that tree's own lib
  // directory.
  tool.env_add = {{"PGDATA", postgres::pg_data_dir().string()},
                  {"LD_LIBRARY_PATH", (postgres::pg_base_dir() / "lib").string()}};
  if (password) tool.env_add.emplace_back("PGPASSWORD", config::get_database_password());
  // psql reports each statement it runs; discarding that keeps the cost of showing it out of the
  // timing.
  tool.out = core::proc::Output::discard;
  auto done = core::proc::run(tool);
  return done && done->status.success();
}

// The memory server's table, filled as a year of sessions would.
bool fill() {
  // Connecting as neurovel makes that role the table's owner, the same role pg_dump later reads it
  // as.
  auto role = core::pg::Connection::open_params({{"host", "localhost"},
                                                 {"port", "5432"},
                                                 {"user", "neurovel"},
                                                 {"password", config::get_database_password()},
                                                 {"dbname", "neurovel"}});
  if (!role) return false;
  // i runs from 1 to 100000, so i % 20 spreads the rows evenly: 5000 in each of project-0 to
  // project-19, with row 20 in project-0. search_vector is a generated column: a dump leaves its
  // values out, and both restores pay to compute them again.
  return role
      ->execute(
          "CREATE TABLE memories (id uuid PRIMARY KEY DEFAULT uuid_generate_v4(), type text NOT NULL, content "
          "text NOT NULL, project text NOT NULL DEFAULT '', tags text[] NOT NULL DEFAULT '{}', created_at "
          "timestamptz NOT NULL DEFAULT now(), search_vector tsvector GENERATED ALWAYS AS "
          "(to_tsvector('english', content)) STORED);"
          "INSERT INTO memories (type, content, project, tags) SELECT 'observation', 'Edited src/module_' || i || "
          "'.cpp: the retry loop now backs off after a refused connection, ' || md5(i::text), 'project-' || (i % "
          "20), ARRAY['edit', 'tool'] FROM generate_series(1, " +
          std::to_string(kMemories) + ") AS i")
      .has_value();
}

}  // namespace

int main() {
  // Has to come first: everything after it creates files or uses the fixed port 5432.
  if (auto inside = core::testing::enter_pg_namespace(); !inside) {
    std::fprintf(stderr, "%s\n", inside.error().message().c_str());
    return 1;
  }
  core::testing::IsolatedEnv env;
  const fs::path root = env.root();
  // The data directory is moved under the temporary root before any step runs; the install step
  // asks for pg_base_dir() only when its turn comes, after this update.
  core::Status ready = config::update([&](core::json::Json& c) { c["data_dir"] = (root / "Neurovel").string(); });
  // Order matters: files, then a cluster, then a running server, then the database in it. The
  // first failure stays in `ready`, and the steps after it are skipped.
  for (auto step : std::vector<std::function<core::Status()>>{
           [] { return testing::install_debian_postgres(postgres::pg_base_dir()); }, testing::init_cluster,
           [] { return postgres::start(); }, [] { return postgres::bootstrap_db(); }})
    if (ready) ready = step();
  // fill() needs the bootstrapped database, so it is tried only when all steps succeeded. If
  // fill() itself fails, `ready` still holds success and the message carries no detail.
  if (!ready || !fill()) {
    std::fprintf(stderr, "setting up the cluster failed%s\n", ready ? "" : (": " + ready.error().message()).c_str());
    (void)postgres::stop();
    return 1;
  }
  const fs::path bin = postgres::pg_base_dir() / "bin";
  const std::string ours = (root / "ours.sql").string(), theirs = (root / "theirs.sql").string();
  std::vector<double> exported, dumped, imported, restored;
  // Hooks that do nothing: the import is timed alone, with no server of ours to stop and start
  // around it.
  backup::ServerControl no_server{.stop = [] {}, .start = [] { return core::Status(); }};
  auto export_ours = [&] { exported.push_back(seconds([&] { return backup::export_database(ours).has_value(); })); };
  auto export_theirs = [&] {
    dumped.push_back(seconds([&] {
      return by_hand({(bin / "pg_dump").string(), "-h", "localhost", "-p", "5432", "-U", "neurovel", "--clean",
                      "--if-exists", "-f", theirs, "neurovel"},
                     true);
    }));
  };
  auto import_ours = [&] {
    // Takes off the fixed pause, so a measured 3.4 s counts as 2.4 s. This number must follow the
    // pause in import_database, or the ratio shifts.
    imported.push_back(seconds([&] { return backup::import_database(ours, no_server).has_value(); }) - 1.0);
  };
  auto import_theirs = [&] {
    restored.push_back(seconds([&] {
      // -X keeps a personal psqlrc out of the run. ON_ERROR_STOP turns a failed statement into a
      // failing exit status, which seconds() acts on, and the single transaction makes the restore
      // all or nothing.
      return by_hand({(bin / "psql").string(), "-X", "-v", "ON_ERROR_STOP=1", "--single-transaction", "-h",
                      postgres::socket_dir().string(), "-p", "5432", "-U", "postgres", "-f", theirs, "neurovel"},
                     false);
    }));
  };
  // The first reader after a restore would pay for its hint bits and the
  // autovacuum it sets off: each round starts on a settled database, and
  // the sides take turns at going first.
  auto settle = [] {
    auto admin = core::pg::Connection::open_params(
        {{"host", postgres::socket_dir().string()}, {"port", "5432"}, {"user", "postgres"}, {"dbname", "neurovel"}});
    // Two separate calls: VACUUM cannot run inside a transaction block, and statements sent
    // together in one string share an implicit one.
    if (!admin || !admin->execute("VACUUM ANALYZE") || !admin->execute("CHECKPOINT")) {
      std::fprintf(stderr, "settling the database failed\n");
      std::exit(1);
    }
  };
  for (int round = 0; round < kRounds; ++round) {
    settle();
    // Even rounds start with ours, odd ones with the tools. Both exports come before both imports,
    // so each dump reads the settled database and each import finds the file its own side wrote in
    // this round.
    if (round % 2 == 0) {
      export_ours();
      export_theirs();
      import_ours();
      import_theirs();
    } else {
      export_theirs();
      export_ours();
      import_theirs();
      import_ours();
    }
  }
  (void)postgres::stop();
  // Medians keep one slow round from deciding the result. Below 1 means ours was faster: 1.05 s
  // against 1.00 s gives 1.05 and meets the goal, 1.15 s misses it.
  const double export_ratio = bench::median(exported) / bench::median(dumped);
  const double import_ratio = bench::median(imported) / bench::median(restored);
  // Told as bench/goal.sh tells a goal, for bench/run.sh to gather.
  auto goal = [](bool met, const char* what, double ours, double theirs, double ratio) {
    std::printf("goal %s: %s %.3f s, by hand %.3f s: %.2fx (goal <= 1.1x)\n", met ? "met" : "NOT met", what, ours,
                theirs, ratio);
    return met;
  };
  // Both results are stored before they are combined, so the import line is printed even when the
  // export goal is missed.
  const bool exports_met =
      goal(export_ratio <= 1.1, "export_database against pg_dump", bench::median(exported), bench::median(dumped),
           export_ratio);
  const bool imports_met = goal(import_ratio <= 1.1, "import_database less 1 s against psql", bench::median(imported),
                                bench::median(restored), import_ratio);
  std::printf("backup file %.1f MB for %d memories\n", static_cast<double>(fs::file_size(ours)) / 1e6, kMemories);
  return exports_met && imports_met ? 0 : 3;  // 3: a goal missed (bench/goal.sh)
}
