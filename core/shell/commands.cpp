#include "core/shell/commands.hpp"

#include <exception>

namespace core::shell {

Status CommandRegistry::add(std::string name, RunOn run_on, Handler handler) {
  if (commands_.contains(name)) return fail("command " + name + " is registered twice");
  commands_.emplace(std::move(name), Command{run_on, std::move(handler)});
  return {};
}

const Command* CommandRegistry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::string not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

void Dispatcher::invoke(std::string name, Args args, const Caller& caller, Reply reply) const {
  if (auto allowed = permissions_.check(name, caller, args.object()); !allowed) {
    reply(std::unexpected(allowed.error()));
    return;
  }
  const Command* command = registry_.find(name);
  if (!command) {
    reply(std::unexpected(not_found_text(name)));
    return;
  }
  args.set_window(caller.window);
  Executor& where = command->run_on == RunOn::main_thread ? main_ : tasks_;
  where.post([handler = &command->handler, args = std::move(args), reply = std::move(reply)] {
    // No exception escapes into the loop: a throwing handler answers its text.
    CommandResult result;
    try {
      result = (*handler)(args);
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    reply(std::move(result));
  });
}

}  // namespace core::shell
