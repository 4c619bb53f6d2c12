#pragma once
// The last bytes a pane printed, for a view that is created again (after a
// relaunch or a move) to replay. Its storage is taken once, at creation, and
// never grows, however much the pane prints.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::pty {

class Ring {
 public:
  static constexpr std::size_t kCapacity = 65536;

  // Drops the oldest bytes to make room.
  void append(std::string_view bytes);
  // Oldest first.
  std::string contents() const;

 private:
  mutable std::mutex mutex_;
  std::vector<char> storage_ = std::vector<char>(kCapacity);
  std::size_t start_ = 0;  // the oldest byte
  std::size_t size_ = 0;
};

}  // namespace tessaly::pty
