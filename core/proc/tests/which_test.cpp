/*
 * Checks how which() picks a program from a search path, using two temporary directories whose
 * entries share names but differ in mode or type, so that each name has one right answer.
 */
#include "core/proc/which.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/testing/temp_env.hpp"

namespace core::proc {
namespace {

TEST(Which, FindsTheFirstExecutableOnThePath) {
  core::testing::TempDir dir;
  const auto a = dir.path() / "a";
  const auto b = dir.path() / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  std::filesystem::create_directories(a / "tool-dir");
  // Mode 0644 lacks the execute bits that 0755 has. `tool-dir` is a directory in a and an
  // executable file in b, so the search has to pass over the first.
  for (const auto& [file, mode] : {std::pair{a / "plain", 0644}, {b / "plain", 0755}, {a / "both", 0755},
                                   {b / "both", 0755}, {b / "tool-dir", 0755}}) {
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), static_cast<mode_t>(mode));
  }
  const std::string path = a.string() + ":" + b.string();
  struct Case {
    const char* program;
    std::optional<std::string> found;
  } cases[] = {
      {"both", (a / "both").string()},            // the first directory wins
      {"plain", (b / "plain").string()},          // not executable in the first
      {"tool-dir", (b / "tool-dir").string()},    // a directory is no program
      {"missing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(which(c.program, path), c.found) << c.program;
  EXPECT_EQ(which((b / "plain").string(), ""), (b / "plain").string());  // a path is taken as it is
  // A path with a '/' must still be executable, and its name is not looked up elsewhere, although
  // b has a `plain` that would do.
  EXPECT_EQ(which((a / "plain").string(), path), std::nullopt);
  EXPECT_EQ(which("sh", "/nonexistent:/bin"), "/bin/sh");
}

}  // namespace
}  // namespace core::proc
