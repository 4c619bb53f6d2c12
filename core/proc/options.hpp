#pragma once
// What a child is started with. Always an argument vector: no shell ever
// parses outside text on the way to a program.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::proc {

// Standard input: nothing (/dev/null), a given text, a pipe the caller
// writes and closes, or this process's own. Process::start() gives a
// pipe for Input::text too; run() writes the text into it.
enum class Input { none, text, pipe, inherit };

// Standard output or error: captured, discarded, shared with this process,
// or (standard error only) sent wherever standard output goes.
enum class Output { capture, discard, inherit, merge };

// Receives one line of output without its line break.
using LineSink = std::function<void(std::string_view)>;

struct Options {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no '/'
  // The whole environment as NAME=value entries; none: this process's.
  std::optional<std::vector<std::string>> environment;
  // Set on top of the environment above, replacing entries of the same name.
  std::vector<std::pair<std::string, std::string>> env_add;
  // Names taken out of the environment above before env_add is applied.
  std::vector<std::string> env_remove;
  std::string working_dir;  // empty: this process's

  Input input = Input::none;
  std::string input_text;  // with Input::text
  Output out = Output::capture;
  Output err = Output::capture;
  // With run(): captured output handed over line by line instead of kept.
  LineSink on_out_line;
  LineSink on_err_line;

  // Killed (SIGKILL) when this process ends, even by SIGKILL or a crash, so
  // a server never outlives the app that runs it on its port. The kernel
  // sends that signal when the thread that forked the child ends, so such
  // children are forked from one thread that lives as long as the process.
  bool die_with_parent = false;
  // The same for its whole process group: what the child starts dies with
  // this process too. The child runs under a small keeper (a fork of this
  // process that never execs, the group's leader, whose pid and exit status
  // stand for the child's), which kills the group when this process ends.
  bool group_dies_with_parent = false;

  // After this long the whole group gets SIGTERM, then SIGKILL after `grace`.
  std::optional<std::chrono::milliseconds> time_limit;
  std::chrono::milliseconds grace{500};
};

}  // namespace core::proc
