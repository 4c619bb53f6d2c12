#include "canvas/pty/ring.hpp"

#include <algorithm>

namespace tessaly::pty {

void Ring::append(std::string_view bytes) {
  // Of a chunk larger than the ring only its tail could survive.
  if (bytes.size() > kCapacity) bytes.remove_prefix(bytes.size() - kCapacity);
  std::lock_guard lock(mutex_);
  std::size_t end = (start_ + size_) % kCapacity;
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), kCapacity - end);
    std::copy_n(bytes.data(), piece, storage_.begin() + static_cast<std::ptrdiff_t>(end));
    bytes.remove_prefix(piece);
    end = (end + piece) % kCapacity;
    size_ += piece;
  }
  if (size_ > kCapacity) {
    start_ = end;
    size_ = kCapacity;
  }
}

std::string Ring::contents() const {
  std::lock_guard lock(mutex_);
  std::string out;
  out.reserve(size_);
  const std::size_t first = std::min(size_, kCapacity - start_);
  out.append(storage_.data() + start_, first);
  out.append(storage_.data(), size_ - first);
  return out;
}

}  // namespace tessaly::pty
