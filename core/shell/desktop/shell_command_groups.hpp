#pragma once
// The shell's commands, one group per file, registered together by
// register_shell_commands.

#include <string>

#include "core/shell/desktop/shell_commands.hpp"

namespace core::shell::detail {

// Adds commands until the first failure, which it keeps.
class Registrar {
 public:
  explicit Registrar(CommandRegistry& registry) : registry_(registry) {}
  void add(std::string name, RunOn run_on, Handler handler) {
    if (status_) status_ = registry_.add(std::move(name), run_on, std::move(handler));
  }
  const Status& status() const { return status_; }

 private:
  CommandRegistry& registry_;
  Status status_;
};

void add_window_commands(Registrar& r, ShellServices& s);
void add_dialog_commands(Registrar& r, ShellServices& s);
void add_updater_commands(Registrar& r, ShellServices& s);

}  // namespace core::shell::detail
