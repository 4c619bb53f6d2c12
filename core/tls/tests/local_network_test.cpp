#include "core/tls/local_network.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "core/testing/command.hpp"

namespace core::tls {
namespace {

using core::testing::run_command;

struct Isolated {
  bool ran = false;                   // false: this machine gives no private namespaces
  std::optional<std::string> result;  // what `probe` returned inside them
};

// Runs `probe` in a child with its own user, network and host-name namespaces
// after `setup` has shaped them, so the machine's real network and name stay
// out of the result.
Isolated in_private_namespaces(const std::function<bool()>& setup,
                               const std::function<std::optional<std::string>()>& probe) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWUTS) != 0) ::_exit(2);
    // Root inside, so `ip` keeps its capabilities across exec.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (!setup()) ::_exit(3);
    auto r = probe();
    std::string reply = r ? "1" + *r : "0";
    if (::write(out[1], reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) ::_exit(4);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string reply;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return {};
  EXPECT_EQ(WEXITSTATUS(status), 0) << "namespace set-up failed";
  Isolated isolated{true, std::nullopt};
  if (reply.starts_with("1")) isolated.result = reply.substr(1);
  return isolated;
}

bool ip(std::vector<std::string> args) {
  args.insert(args.begin(), "ip");
  return run_command(args, {}, core::testing::Stderr::merge).exit_code == 0;
}

TEST(LocalIp, AddressOfTheDefaultRoute) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> ip_commands;
    std::optional<std::string> expected;
  } cases[] = {
      {"no network at all", {}, std::nullopt},
      // The kernel then leaves the local address unspecified (0.0.0.0).
      {"default route without a source", {{"link", "set", "lo", "up"}, {"route", "add", "default", "dev", "lo"}},
       std::nullopt},
      {"only loopback",
       {{"link", "set", "lo", "up"}, {"route", "add", "default", "dev", "lo", "src", "127.0.0.1"}},
       std::nullopt},
      {"a LAN address",
       {{"link", "set", "lo", "up"},
        {"addr", "add", "10.200.0.2/32", "dev", "lo"},
        {"route", "add", "default", "dev", "lo", "src", "10.200.0.2"}},
       "10.200.0.2"},
  };
  for (const auto& c : cases) {
    auto got = in_private_namespaces(
        [&] {
          for (const auto& command : c.ip_commands)
            if (!ip(command)) return false;
          return true;
        },
        local_ip);
    if (!got.ran) GTEST_SKIP() << "no private network namespaces here";
    EXPECT_EQ(got.result, c.expected) << c.name;
  }
}

TEST(LocalMdnsHostname, FirstLabelOfTheHostNameDotLocal) {
  struct Case {
    std::string host_name;
    std::optional<std::string> expected;
  } cases[] = {
      {"studio", "studio.local"},
      {"studio.example.org", "studio.local"},
      {"", std::nullopt},
      {".example.org", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = in_private_namespaces(
        [&] { return ::sethostname(c.host_name.data(), c.host_name.size()) == 0; }, local_mdns_hostname);
    if (!got.ran) GTEST_SKIP() << "no private namespaces here";
    EXPECT_EQ(got.result, c.expected) << '"' << c.host_name << '"';
  }
}

}  // namespace
}  // namespace core::tls
