#pragma once
// Runs an outside program as an oracle: an argument vector (no shell), some
// text on its standard input, its standard output captured.

#include <string>
#include <string_view>
#include <vector>

namespace core::testing {

struct CommandResult {
  int exit_code = -1;  // -1 when it could not start or did not exit normally
  std::string out;
};

// Standard error is left to the test's own. Meant for small inputs: the
// input is written before the output is read.
CommandResult run_command(const std::vector<std::string>& argv, std::string_view input = {});

}  // namespace core::testing
