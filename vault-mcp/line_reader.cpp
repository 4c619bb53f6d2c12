#include "vault-mcp/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lockmere_mcp {

LineReader::LineReader(int fd, std::size_t max_bytes, std::size_t chunk_bytes)
    : fd_(fd), max_bytes_(max_bytes), chunk_bytes_(chunk_bytes) {
  buffer_.reserve(max_bytes_ + chunk_bytes_);  // never regrown: a line near the cap costs the cap, not twice it
}

std::optional<core::Result<std::string>> LineReader::next() {
  auto too_long = [this] { return core::fail("line longer than " + std::to_string(max_bytes_) + " bytes"); };
  for (;;) {
    if (const auto nl = buffer_.find('\n', scanned_); nl != std::string::npos) {
      const bool skipped = std::exchange(skipping_, false) || nl > max_bytes_;
      std::string line = skipped ? std::string() : buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      scanned_ = 0;
      if (skipped) return too_long();
      return line;
    }
    if (skipping_ || buffer_.size() > max_bytes_) {
      skipping_ = true;
      buffer_.clear();
    }
    scanned_ = buffer_.size();
    if (ended_) {
      if (std::exchange(skipping_, false)) return too_long();
      if (buffer_.empty()) return std::nullopt;
      scanned_ = 0;
      return std::exchange(buffer_, std::string());
    }
    fill();
  }
}

void LineReader::fill() {
  const std::size_t had = buffer_.size();
  ssize_t n = 0;
  // Read straight into the room past the line: a plain resize would first
  // zero a whole chunk for every line that arrives.
  buffer_.resize_and_overwrite(had + chunk_bytes_, [&](char* data, std::size_t) {
    do n = ::read(fd_, data + had, chunk_bytes_);
    while (n < 0 && errno == EINTR);
    return had + static_cast<std::size_t>(n > 0 ? n : 0);
  });
  if (n <= 0) ended_ = true;  // a read error ends the input like its close
}

}  // namespace lockmere_mcp
