// Looks at the local network from fresh user, network and host-name
// namespaces, shaped as the arguments say, so the machine's real network and
// name stay out of what it finds. Prints "1" and the answer, or "0" for none.
//
//   local_network_probe ip ["link set lo up" ...]   (each an `ip` command)
//   local_network_probe mdns HOST-NAME
//
// Exits with 2 when this machine gives no private namespaces, 3 when the
// shaping failed.

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/proc/process.hpp"
#include "core/tls/local_network.hpp"

namespace {

bool ip(const std::string& command) {
  std::vector<std::string> argv{"ip"};
  std::istringstream words(command);
  for (std::string w; words >> w;) argv.push_back(w);
  auto done = core::proc::run({.argv = argv, .out = core::proc::Output::inherit, .err = core::proc::Output::inherit});
  return done && done->status.success();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "ip" && args[0] != "mdns") || (args[0] == "mdns" && args.size() != 2)) {
    std::cerr << "usage: local_network_probe ip [IP-COMMAND...] | mdns HOST-NAME\n";
    return 64;
  }
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWUTS) != 0) return 2;
  // Root inside, so `ip` keeps its capabilities across exec.
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";

  std::optional<std::string> found;
  if (args[0] == "ip") {
    for (size_t i = 1; i < args.size(); ++i)
      if (!ip(args[i])) return 3;
    found = core::tls::local_ip();
  } else {
    if (::sethostname(args[1].data(), args[1].size()) != 0) return 3;
    found = core::tls::local_mdns_hostname();
  }
  std::cout << (found ? "1" + *found : "0") << std::flush;
  return 0;
}
