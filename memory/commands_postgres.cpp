// export_database and import_database: tasks, since each waits for its tool
// (and import for the server's stop and start). Neither runs while another
// program holds PostgreSQL's port.

#include <string>

#include "memory/backup.hpp"
#include "memory/commands.hpp"
#include "memory/postgres.hpp"

namespace neurovel {

namespace {

using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

CommandResult answer(const core::Result<std::string>& done) {
  if (!done) return std::unexpected(done.error().message());
  return done.value();
}

}  // namespace

std::vector<core::shell::CommandEntry> postgres_commands(const App& app) {
  return {
      {"export_database", RunOn::task,
       [](const Args& args) -> CommandResult {
         auto path = args.required<std::string>("path");
         if (!path) return std::unexpected(path.error());
         if (auto foreign = postgres::foreign_listener()) return std::unexpected(*foreign);
         return answer(backup::export_database(*path));
       }},
      {"import_database", RunOn::task,
       [&app](const Args& args) -> CommandResult {
         auto path = args.required<std::string>("path");
         if (!path) return std::unexpected(path.error());
         if (auto foreign = postgres::foreign_listener()) return std::unexpected(*foreign);
         return answer(backup::import_database(
             *path, {.stop = [&app] { app.sidecar.stop(); }, .start = [&app] { return app.sidecar.start(); }}));
       }},
  };
}

}  // namespace neurovel
