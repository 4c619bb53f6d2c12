// What a pane's reader takes after a read, on a pipe standing in for the
// terminal: what is ready, in order, up to the buffer's end, and never a
// wait for more.

#include "canvas/pty/ready_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/proc/fd.hpp"

namespace tessaly::pty {
namespace {

TEST(TakeReady, TakesWhatIsReadyInOrderUpToTheBuffersEnd) {
  struct Case {
    const char* name;
    std::size_t have;                 // already read
    std::vector<std::string> ready;  // written before, each one write
    std::size_t buffer;
    bool writer_open;
    std::size_t expected;
  };
  const std::string big(70'000, 'b');
  const std::vector<Case> cases = {
      {"nothing more ready: a lone echo leaves as it is", 1, {}, 64, true, 1},
      {"nothing more, the writer gone", 1, {}, 64, false, 1},
      {"several writes, all of them", 3, {"one ", "two ", "three"}, 64, true, 16},
      {"more than the buffer holds: up to its end", 0, {big}, 65536, true, 65536},
      {"a full buffer takes nothing", 8, {"more"}, 8, true, 8},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    core::proc::Fd reader(fds[0]), writer(fds[1]);
    // Big enough for every case's writes at once.
    ASSERT_GT(::fcntl(writer.get(), F_SETPIPE_SZ, 1 << 20), 0);
    std::string written;
    for (const auto& piece : c.ready) {
      ASSERT_EQ(::write(writer.get(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      written += piece;
    }
    if (!c.writer_open) writer.reset();
    std::string buffer(c.buffer, '.');
    const std::string before = buffer.substr(0, c.have);
    const std::size_t got = take_ready(reader.get(), buffer, c.have);
    ASSERT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(buffer.substr(0, got), before + written.substr(0, got - c.have)) << c.name;
  }
}

}  // namespace
}  // namespace tessaly::pty
