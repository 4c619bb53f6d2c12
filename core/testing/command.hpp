#pragma once
// Runs an outside program as an oracle or a peer: an argument vector (no
// shell), some text on its standard input, its standard output captured.

#include <string>
#include <string_view>
#include <vector>

namespace core::testing {

struct CommandResult {
  int exit_code = -1;  // -1 when it could not start or did not exit normally
  std::string out;
};

enum class Stderr { inherit, merge };

// Feeds the input and drains the output together, so neither side blocks on
// a full pipe. With Stderr::merge the program's standard error is captured
// into `out` too.
CommandResult run_command(const std::vector<std::string>& argv, std::string_view input = {},
                          Stderr err = Stderr::inherit);

}  // namespace core::testing
