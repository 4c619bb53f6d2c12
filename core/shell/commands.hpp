#pragma once
// The command registry and the dispatcher that the UI bridge hands each call
// to. A handler takes the call's arguments (the JSON object of camel-case
// keys) and answers JSON or an error text that the page shows unchanged.
// Answers keep their members in the order they were built in, so a record
// reaches the page in its declared order and a peer's reply in the peer's.
// Commands marked `main_thread` run on the main loop one at a time; the
// others run as tasks on the pool and may overlap, or on a lane of their
// own where they must never queue behind tasks that wait on a peer.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/shell/args.hpp"
#include "core/shell/events.hpp"
#include "core/shell/executor.hpp"
#include "core/shell/permissions.hpp"

namespace core::shell {

using CommandResult = std::expected<json::OrderedJson, std::string>;
using Handler = std::function<CommandResult(const Args&)>;
// Delivers a command's answer, from any thread. Copies share one answer: the
// first call counts, and a command whose copies are all dropped unanswered
// answers "command <name> ended without an answer".
using Reply = std::function<void(CommandResult)>;
// A command that answers later through its reply, holding no thread while
// it waits (for a child process, a socket, a timer).
using AsyncHandler = std::function<void(const Args&, Reply)>;

enum class RunOn { main_thread, task };

// The most a call's arguments may take on the bridge, unless its command
// was registered with more.
inline constexpr std::size_t kCommandBodyLimit = 2 * 1024 * 1024;

struct Command {
  RunOn run_on;
  AsyncHandler handler;
  std::size_t body_limit = kCommandBodyLimit;
  // Where a task command runs instead of the shared pool, when set.
  std::shared_ptr<Executor> lane = nullptr;
  // Runs the handler on this thread and waits for its answer, for callers
  // outside the dispatcher (tests, the shell calling its own commands).
  CommandResult run(const Args& args) const;
};

class CommandRegistry {
 public:
  // Names are matched exactly and case-sensitively; a name can be added once.
  Status add(std::string name, RunOn run_on, Handler handler, std::size_t body_limit = kCommandBodyLimit);
  // The handler starts on `run_on` and answers whenever it is done.
  Status add_async(std::string name, RunOn run_on, AsyncHandler handler, std::size_t body_limit = kCommandBodyLimit);
  // A task command that runs on `lane`, which the registry keeps alive.
  Status add_on_lane(std::string name, std::shared_ptr<Executor> lane, Handler handler);
  const Command* find(std::string_view name) const;

  // How a name that matches no command is answered: not_found_text() unless
  // the application words it its own way.
  using NotFoundText = std::function<std::string(std::string_view name)>;
  void set_not_found_text(NotFoundText text) { not_found_ = std::move(text); }
  std::string not_found(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
  NotFoundText not_found_;
};

// The reply to an unknown command: "command <name> not found".
std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  // Handlers reach `events` and `tasks` through their Args.
  Dispatcher(const CommandRegistry& registry, const PermissionTable& permissions, Executor& main_loop,
             Executor& tasks, EventEmitter& events = no_events())
      : registry_(registry), permissions_(permissions), main_(main_loop), tasks_(tasks), events_(events) {}

  // Shell commands ("plugin:...") are checked against the permission table
  // first; a refused or unknown command is answered at once, on this thread.
  // `reply` is called exactly once: on the thread that ran a plain handler,
  // on whichever thread answers for an asynchronous one.
  void invoke(std::string name, Args args, const Caller& caller, Reply reply) const;
  // The body limit of the command of that name; kCommandBodyLimit when there is none.
  std::size_t body_limit(std::string_view name) const;

 private:
  const CommandRegistry& registry_;
  const PermissionTable& permissions_;
  Executor& main_;
  Executor& tasks_;
  EventEmitter& events_;
};

}  // namespace core::shell
