/*
 * Registers commands by name and runs them on the executor each one asks for. Plain handlers are
 * wrapped as asynchronous ones, so a single path serves both. A call is checked for permission,
 * looked up and posted, and its reply goes through a shared Answer that passes on the first result
 * and drops the rest. The registry must outlive the posted work, which points into it.
 */
#include "core/shell/commands.hpp"

#include <atomic>
#include <exception>
#include <future>
#include <memory>

namespace core::shell {

Status CommandRegistry::add(std::string name, RunOn run_on, Handler handler, std::size_t body_limit) {
  return add_async(
      std::move(name), run_on, [handler = std::move(handler)](const Args& args, Reply reply) { reply(handler(args)); },
      body_limit);
}

Status CommandRegistry::add_async(std::string name, RunOn run_on, AsyncHandler handler, std::size_t body_limit) {
  if (commands_.contains(name)) return fail("command " + name + " is registered twice");
  commands_.emplace(std::move(name), Command{run_on, std::move(handler), body_limit});
  return {};
}

Status CommandRegistry::add_on_lane(std::string name, std::shared_ptr<Executor> lane, Handler handler) {
  // add() moves the name away, so a copy is kept to find the new entry.
  const std::string added = name;
  if (auto ok = add(std::move(name), RunOn::task, std::move(handler)); !ok) return ok;
  commands_.find(added)->second.lane = std::move(lane);
  return {};
}

const Command* CommandRegistry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {

// The one answer of a call, whichever copy of its reply gives it.
class Answer {
 public:
  Answer(std::string name, Reply reply) : name_(std::move(name)), reply_(std::move(reply)) {}
  // Runs when the last copy of the reply is gone; if a result was already delivered, this one is
  // dropped by done_.
  ~Answer() { deliver(std::unexpected("command " + name_ + " ended without an answer")); }
  void deliver(CommandResult result) {
    if (!done_.exchange(true)) reply_(std::move(result));
  }

 private:
  std::string name_;
  Reply reply_;
  std::atomic<bool> done_{false};
};

}  // namespace

CommandResult Command::run(const Args& args) const {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  auto once = std::make_shared<Answer>(args.command(), [&answer](CommandResult r) { answer.set_value(std::move(r)); });
  try {
    handler(args, [once](CommandResult r) { once->deliver(std::move(r)); });
  } catch (const std::exception& e) {
    once->deliver(std::unexpected(std::string(e.what())));
  }
  // Without letting go of this copy, a handler that dropped its reply would never trigger the
  // destructor and get() would wait forever.
  once.reset();
  return future.get();
}

std::string not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string CommandRegistry::not_found(std::string_view name) const {
  return not_found_ ? not_found_(name) : not_found_text(name);
}

void Dispatcher::invoke(std::string name, Args args, const Caller& caller, Reply reply) const {
  // Permission comes before lookup, so a refused name gets the refusal whether or not it exists.
  if (auto allowed = permissions_.check(name, caller, args.object()); !allowed) {
    reply(std::unexpected(allowed.error()));
    return;
  }
  const Command* command = registry_.find(name);
  if (!command) {
    reply(std::unexpected(registry_.not_found(name)));
    return;
  }
  args.set_window(caller.window);
  args.set_context(events_, tasks_);
  // The main thread wins over a lane, and a lane over the shared pool.
  Executor& where = command->run_on == RunOn::main_thread ? main_ : command->lane ? *command->lane : tasks_;
  auto answer = std::make_shared<Answer>(std::move(name), std::move(reply));
  where.post([handler = &command->handler, args = std::move(args), answer] {
    Reply once = [answer](CommandResult result) { answer->deliver(std::move(result)); };
    // No exception escapes into the loop: a throwing handler answers its text.
    try {
      (*handler)(args, std::move(once));
    } catch (const std::exception& e) {
      // The task still holds answer here, so the exception's text is delivered before the
      // destructor's fallback can be.
      answer->deliver(std::unexpected(std::string(e.what())));
    }
  });
}

std::size_t Dispatcher::body_limit(std::string_view name) const {
  const Command* command = registry_.find(name);
  return command ? command->body_limit : kCommandBodyLimit;
}

}  // namespace core::shell
