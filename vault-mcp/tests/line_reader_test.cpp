#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vault-mcp/line_reader.hpp"

namespace lockmere_mcp {
namespace {

constexpr std::string_view kSkipped = "<skipped>";

// Every line the reader gives for `input`, read `chunk` bytes at a time with a
// cap of 4 bytes; skipped lines as kSkipped.
std::vector<std::string> read_all(const std::string& input, std::size_t chunk) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {"no pipe"};
  const bool written = ::write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  ::close(fds[1]);
  std::vector<std::string> lines;
  LineReader reader(fds[0], 4, chunk);
  while (auto line = reader.next()) {
    if (*line) {
      lines.push_back(**line);
    } else {
      EXPECT_EQ(line->error().message(), "line longer than 4 bytes");
      lines.emplace_back(kSkipped);
    }
  }
  ::close(fds[0]);
  if (!written) lines.insert(lines.begin(), "short write");
  return lines;
}

TEST(LineReader, SkipsLinesOverTheCapAndKeepsTheRest) {
  const std::string skipped(kSkipped);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"ab\ncd", {"ab", "cd"}},
      {"\n\nab\n", {"", "", "ab"}},
      {"abcd\nabcde\nab\n", {"abcd", skipped, "ab"}},
      {"abcdefghijklmnopqrstuvwxyz\nok\n", {skipped, "ok"}},
      {"ab\nabcdefghijklmnop", {"ab", skipped}},
      {"abcde", {skipped}},
      {"abcd", {"abcd"}},
      {"ab\r\n", {"ab\r"}},
  };
  // Chunk sizes below, at and far above the cap, so lines and newlines fall on every kind of boundary.
  for (const std::size_t chunk : {1u, 3u, 4u, 5u, 65536u}) {
    for (const auto& [input, lines] : cases)
      EXPECT_EQ(read_all(input, chunk), lines) << input << " in chunks of " << chunk;
  }
}

}  // namespace
}  // namespace lockmere_mcp
