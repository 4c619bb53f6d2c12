#include "core/shell/desktop/file_drop.hpp"

#include <gtest/gtest.h>

namespace core::shell {
namespace {

using json::Json;

TEST(FileDrop, OnlyLocalFilesBecomePathsDecodedInOrder) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;  // none: left out
  };
  const std::vector<Case> cases = {
      {"file:///home/ada/shot.png", "/home/ada/shot.png"},
      {"file://localhost/tmp/a.txt", "/tmp/a.txt"},
      {"file:///home/ada/My%20Shots/caf%C3%A9%20%231.png", "/home/ada/My Shots/café #1.png"},
      // A lone "%" is no escape and stays as it is.
      {"file:///tmp/100%.txt", "/tmp/100%.txt"},
      {"file:///", "/"},
      // Not a file on this machine.
      {"https://example.test/shot.png", std::nullopt},
      {"file://fileserver/share/a.txt", std::nullopt},
      {"file:relative.txt", std::nullopt},
      {"FILE", std::nullopt},
      {"", std::nullopt},
      {"file:///tmp/a.txt#part", std::nullopt},
      {"file:///tmp/a%00.png", std::nullopt},
  };
  std::vector<std::string> uris, expected;
  for (const auto& c : cases) {
    uris.emplace_back(c.uri);
    if (c.path) expected.push_back(*c.path);
    EXPECT_EQ(dropped_file_paths({c.uri}), c.path ? std::vector{*c.path} : std::vector<std::string>{}) << c.uri;
  }
  EXPECT_EQ(dropped_file_paths(uris), expected);
}

TEST(FileDrop, TheEventCarriesThePathsAndThePositionOrIsNotSent) {
  EXPECT_EQ(file_drop_payload({"file:///a.png", "mailto:x@example.test", "file:///b%20c.svg"}, {412, 37}),
            Json({{"paths", {"/a.png", "/b c.svg"}}, {"position", {{"x", 412}, {"y", 37}}}}));
  EXPECT_EQ(file_drop_payload({"https://example.test/a.png"}, {1, 2}), std::nullopt);
  EXPECT_EQ(file_drop_payload({}, {1, 2}), std::nullopt);
}

}  // namespace
}  // namespace core::shell
