#pragma once
// Named pipes planted where a program expects a file. A plain open for
// reading waits there until a writer comes, so a fault shows as a hang; the
// helper here turns that hang into a failed case and frees the reader.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <type_traits>

namespace core::testing {

// A named pipe at `path` (parents created) that nobody writes to.
inline bool make_fifo(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return ::mkfifo(path.c_str(), 0644) == 0;
}

// What `call` answers, when it answers within `limit`; none when it sat on
// one of the `fifos` that long. Then each pipe is opened for writing and
// closed again until the call returns: that ends a reader's wait in open()
// or read() with an end of file, so a regression fails its case instead of
// hanging the test runner.
template <class Call>
std::optional<std::invoke_result_t<Call>> answers_at_once(std::initializer_list<std::filesystem::path> fifos,
                                                         Call call,
                                                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto answer = std::async(std::launch::async, std::move(call));
  if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    for (const auto& fifo : fifos) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  answer.get();
  return std::nullopt;
}

}  // namespace core::testing
