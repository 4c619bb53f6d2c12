/*
 * Connects the page's blueprint calls to the parser and to one shared runner. Parsing keeps
 * nothing: blueprint_run gets the text again and hands it to the runner, which starts it under the
 * run id the page supplied. The other three commands use that same id to reach the runner's state.
 */
#include "canvas/blueprint/blueprint_commands.hpp"

#include <functional>
#include <string>

#include "canvas/blueprint/graph.hpp"
#include "core/shell/command_table.hpp"

namespace tessaly::blueprint {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::CommandResult;
using core::shell::RunOn;

// A body that takes the run id only and answers null.
core::shell::Handler on_run_id(std::function<Json(const std::string&)> body) {
  // The body returns plain Json, so the only error this handler itself reports is a runId that
  // cannot be read.
  return [body = std::move(body)](const Args& args) -> CommandResult {
    auto run_id = args.required<std::string>("runId");
    if (!run_id) return std::unexpected(run_id.error());
    return body(*run_id);
  };
}

}  // namespace

// The handlers hold their own copies of the shared pointer, so the runner lives at least as long
// as they do.
core::Status register_blueprint_commands(core::shell::CommandRegistry& registry,
                                         std::shared_ptr<BlueprintRunner> runner) {
  return core::shell::add_all(registry, {
      // The card checks its text on every pause in typing: cheap, and pure.
      {"blueprint_parse", RunOn::main_thread,
       [](const Args& args) -> CommandResult {
         auto yaml = args.required<std::string>("yaml");
         if (!yaml) return std::unexpected(yaml.error());
         auto graph = parse_graph(*yaml);
         if (!graph) return std::unexpected(graph.error());
         return to_json(*graph);
       }},
      {"blueprint_run", RunOn::task,
       [runner](const Args& args) -> CommandResult {
         // Both arguments are read before the start, so a bad call starts nothing.
         auto run_id = args.required<std::string>("runId");
         if (!run_id) return std::unexpected(run_id.error());
         auto yaml = args.required<std::string>("yaml");
         if (!yaml) return std::unexpected(yaml.error());
         if (auto started = runner->start(*run_id, *yaml); !started) return std::unexpected(started.error());
         return Json();
       }},
      {"blueprint_status", RunOn::main_thread,
       on_run_id([runner](const std::string& id) { return Json(runner->state().contains(id)); })},
      {"blueprint_cancel", RunOn::main_thread, on_run_id([runner](const std::string& id) {
         // The answer is null whatever the id was; blueprint_status tells whether it is
         // registered.
         runner->state().cancel(id);
         return Json();
       })},
      {"blueprint_clear", RunOn::main_thread, on_run_id([runner](const std::string& id) {
         runner->state().remove(id);
         return Json();
       })},
  });
}

}  // namespace tessaly::blueprint
