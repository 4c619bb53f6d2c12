// lockmere-mcp: MCP on standard input and output for AI agents; every tool
// call becomes one request on the vault's mcp.sock. Standard output carries
// only MCP; the start and stop lines go to standard error.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "core/shell/executor.hpp"
#include "vault-mcp/jsonrpc.hpp"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

class Output {
 public:
  void write(const std::string& message) {
    std::lock_guard lock(mutex_);
    std::cout << message << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

bool next_line(std::string& line) {
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone away is noticed on its closed input
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);  // reading must not flush the output behind the writers' lock
  say("Lockmere MCP server starting...");

  Output out;
  std::string line;
  if (!next_line(line)) {
    say("Failed to start MCP server: connection closed: initialize request");
    return 1;
  }
  auto opening = lockmere_mcp::answer_initialize(line);
  if (!opening) {
    say("Failed to start MCP server: " + opening.error().message());
    return 1;
  }
  out.write(*opening);

  {
    // Calls run side by side, so a slow vault never holds up a ping.
    core::shell::TaskPool pool(4);
    while (next_line(line))
      pool.post([&out, line] {
        if (auto reply = lockmere_mcp::answer(line)) out.write(*reply);
      });
  }  // every call answered before the stop line
  say("Lockmere MCP server stopped.");
  return 0;
}
