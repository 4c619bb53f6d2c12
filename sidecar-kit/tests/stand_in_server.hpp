#pragma once
// A stand-in for the companion server, for the supervision's tests: a script
// under the server's name in a directory of its own, which does what the
// file `mode` beside it says at each start, and notes its pid in `pids`.
//   exit    exits at once with status 3
//   output  prints a line on each stream, a line that is not UTF-8 on
//           standard error, and a last line without a line break
//   env     writes the environment it was started with to env.<pid>, then hangs
//   wait    exits with status 1 once the file `go` appears (and removes it)
//   hang    runs until killed

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/testing/process_state.hpp"
#include "core/testing/temp_env.hpp"

namespace sidecar_kit::testing {

class StandInServer {
 public:
  explicit StandInServer(const std::string& name) : program_(dir_.path() / name) {
    std::ofstream(program_) << R"sh(#!/bin/sh
dir=$(dirname "$0")
echo $$ >> "$dir/pids"
case $(cat "$dir/mode") in
  exit) exit 3 ;;
  output) printf 'out line\n'; printf 'err line\n' >&2; printf 'bad \377\376\n' >&2; printf 'no newline'; exit 0 ;;
  env) tr '\000' '\n' < /proc/$$/environ > "$dir/env.tmp"; mv "$dir/env.tmp" "$dir/env.$$"; exec sleep 1000 ;;
  wait) while [ ! -e "$dir/go" ]; do sleep 0.01; done; rm -f "$dir/go"; exit 1 ;;
  *) exec sleep 1000 ;;
esac
)sh";
    ::chmod(program_.c_str(), 0755);
    set_mode("hang");
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  void set_mode(const std::string& mode) const { std::ofstream(dir() / "mode") << mode << "\n"; }
  void go() const { std::ofstream(dir() / "go") << "1"; }
  void remove_program() const { std::filesystem::remove(program_); }

  // Every start so far, in order.
  std::vector<pid_t> pids() const {
    std::vector<pid_t> out;
    std::ifstream in(dir() / "pids");
    for (pid_t pid; in >> pid;) out.push_back(pid);
    return out;
  }
  std::vector<pid_t> alive() const {
    std::vector<pid_t> out;
    for (pid_t pid : pids())
      if (core::testing::process_alive(pid)) out.push_back(pid);
    return out;
  }
  // NAME=value lines of the environment that server `pid` started with.
  std::vector<std::string> environment_of(pid_t pid) const {
    std::vector<std::string> lines;
    std::ifstream in(dir() / ("env." + std::to_string(pid)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  core::testing::TempDir dir_;
  std::filesystem::path program_;
};

}  // namespace sidecar_kit::testing
