/*
 * Runs a program to its end and reduces the outcome to an exit code and its output.
 */
#include "core/testing/command.hpp"

#include "core/proc/process.hpp"

namespace core::testing {

CommandResult run_command(const std::vector<std::string>& argv, std::string_view input, Stderr err) {
  auto done = core::proc::run({.argv = argv,
                               .input = core::proc::Input::text,
                               .input_text = std::string(input),
                               .err = err == Stderr::merge ? core::proc::Output::merge : core::proc::Output::inherit});
  // The defaults stand for a failed run: code -1 and no output.
  if (!done) return {};
  return {.exit_code = done->status.exited() ? done->status.code : -1, .out = std::move(done->out)};
}

}  // namespace core::testing
