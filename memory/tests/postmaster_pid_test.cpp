// What a start reads in postmaster.pid while pg_ctl waits: the server's pid,
// its start time and its state, and when that counts as a server taking
// connections that this start began.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/postmaster_pid.hpp"

namespace neurovel::postgres {
namespace {

constexpr std::time_t kBegun = 1'797'507'731;

// postmaster.pid as PostgreSQL 15 writes it, up to `lines` of its lines.
std::string file(std::time_t started, const std::string& state, std::size_t lines = 8) {
  const std::vector<std::string> all{"4242",      "/home/u/Neurovel/postgres_data", std::to_string(started), "5432",
                                     "/home/u/Neurovel/postgres_data", "localhost", "  5432001     32768", state};
  std::string text;
  for (std::size_t i = 0; i < lines && i < all.size(); ++i) text += all[i] + "\n";
  return text;
}

TEST(PostmasterPid, ReadyOnlyOnceTheServerStartedByThisStartSaysSo) {
  struct Case {
    std::string text;
    bool named;  // a pid is read
    bool ready;
  };
  for (const auto& c : std::vector<Case>{
           {"", false, false},
           {"not a pid\n", false, false},
           {"0\n", false, false},
           {"-7\n", false, false},
           {"4242 and more\n", false, false},
           {file(kBegun, "", 2), true, false},            // just created
           {file(kBegun, "", 7), true, false},            // no state yet
           {file(kBegun, "starting"), true, false},
           {file(kBegun, "stopping"), true, false},
           {file(kBegun, "ready   "), true, true},
           {file(kBegun + 5, "ready   "), true, true},
           {file(kBegun - 2, "ready   "), true, true},    // whole seconds: pg_ctl's slack
           {file(kBegun - 3, "ready   "), true, false},   // a stale file of an earlier server
           {file(kBegun, "standby "), true, true},
           {"4242\n/data\nsoon\n5432\n/data\nlocalhost\nkey\nready   \n", true, false},
           {file(kBegun, "ready   ").substr(0, file(kBegun, "ready   ").size() - 1), true, true},  // no last break
       }) {
    auto parsed = parse_postmaster_pid(c.text);
    ASSERT_EQ(parsed.has_value(), c.named) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->pid, 4242) << c.text;
    EXPECT_EQ(ready_since(*parsed, kBegun), c.ready) << c.text;
  }
}

}  // namespace
}  // namespace neurovel::postgres
