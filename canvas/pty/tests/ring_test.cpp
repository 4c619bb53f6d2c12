/*
 * Appends chunks of random bytes to a fresh ring for each case and copies them into a plain
 * string, then checks that the ring's contents equal that string's last kCap bytes, or all of it
 * while it is shorter.
 */
#include "canvas/pty/ring.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessaly::pty {
namespace {

constexpr std::size_t kCap = Ring::kCapacity;

// The ring against the plain model of it: the tail of everything appended.
TEST(Ring, HoldsTheTailOfEverythingAppended) {
  struct Case {
    const char* name;
    std::vector<std::size_t> chunks;
  };
  const std::vector<Case> cases = {
      {"nothing yet", {}},
      {"one short chunk", {5}},
      {"exactly full", {kCap}},
      {"full, then one more byte", {kCap, 1}},
      {"a chunk larger than the ring", {kCap + 4464}},
      {"wraps inside a chunk", {kCap - 3, 10}},
      {"chunks as a pane reads them", std::vector<std::size_t>(17, 4096)},
      {"70 000 bytes in reads of every size", {1, 4095, 4096, 3000, 4096, 53, 4096, 4096, 4096, 4096, 4096, 4096,
                                              4096, 4096, 4096, 4096, 4096, 4096, 4096, 1411}},
  };
  // One fixed seed for the whole run, so a failing case meets the same bytes again.
  std::mt19937 random(7);
  for (const auto& c : cases) {
    Ring ring;
    std::string all;
    for (std::size_t n : c.chunks) {
      std::string chunk(n, '\0');
      for (auto& byte : chunk) byte = static_cast<char>(random());
      ring.append(chunk);
      all += chunk;
    }
    const std::string expected = all.size() > kCap ? all.substr(all.size() - kCap) : all;
    const std::string got = ring.contents();
    EXPECT_EQ(got.size(), expected.size()) << c.name;
    // Compared as a bool, so a mismatch prints the case's name and not two buffers of random
    // bytes.
    EXPECT_TRUE(got == expected) << c.name;
  }
}

}  // namespace
}  // namespace tessaly::pty
