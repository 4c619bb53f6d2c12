#pragma once
// A test peer written in Python, run with Debian's /usr/bin/python3 (the
// python3 first on PATH may lack the modules the peers import). The script
// prints "port N" once it listens; the peer is killed with its process
// group on destruction.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/proc/process.hpp"

namespace core::testing {

class PythonPeer {
 public:
  PythonPeer(const std::filesystem::path& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", script.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto started = core::proc::Process::start({.argv = argv, .err = core::proc::Output::inherit});
    if (!started) throw std::runtime_error(started.error().message());
    process_.emplace(std::move(*started));
    auto line = process_->read_line(std::chrono::seconds(10));
    if (!line) throw std::runtime_error(script.filename().string() + " did not start");
    port_ = std::stoi(line->substr(line->find(' ') + 1));
  }

  int port() const { return port_; }

 private:
  std::optional<core::proc::Process> process_;
  int port_ = 0;
};

}  // namespace core::testing
