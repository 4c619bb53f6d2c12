#include "core/tls/local_network.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/testing/command.hpp"

namespace core::tls {
namespace {

using core::testing::run_command;

struct Isolated {
  bool ran = false;                   // false: this machine gives no private namespaces
  std::optional<std::string> result;  // what the probe found inside them
};

// What local_network_probe (beside this test) finds in namespaces of its own
// shaped by `args`.
Isolated in_private_namespaces(std::vector<std::string> args) {
  args.insert(args.begin(), LOCAL_NETWORK_PROBE);
  auto done = run_command(args);
  if (done.exit_code == 2) return {};
  EXPECT_EQ(done.exit_code, 0) << "namespace set-up failed: " << done.out;
  Isolated isolated{true, std::nullopt};
  if (done.out.starts_with("1")) isolated.result = done.out.substr(1);
  return isolated;
}

TEST(LocalIp, AddressOfTheDefaultRoute) {
  struct Case {
    const char* name;
    std::vector<std::string> ip_commands;
    std::optional<std::string> expected;
  } cases[] = {
      {"no network at all", {}, std::nullopt},
      // The kernel then leaves the local address unspecified (0.0.0.0).
      {"default route without a source", {"link set lo up", "route add default dev lo"}, std::nullopt},
      {"only loopback", {"link set lo up", "route add default dev lo src 127.0.0.1"}, std::nullopt},
      {"a LAN address",
       {"link set lo up", "addr add 10.200.0.2/32 dev lo", "route add default dev lo src 10.200.0.2"},
       "10.200.0.2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"ip"};
    args.insert(args.end(), c.ip_commands.begin(), c.ip_commands.end());
    auto got = in_private_namespaces(args);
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
    auto got = in_private_namespaces({"mdns", c.host_name});
    if (!got.ran) GTEST_SKIP() << "no private namespaces here";
    EXPECT_EQ(got.result, c.expected) << '"' << c.host_name << '"';
  }
}

}  // namespace
}  // namespace core::tls
