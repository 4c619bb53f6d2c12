#pragma once
// Newline-delimited input from a descriptor, read in bounded chunks. A line
// longer than the cap is skipped up to its newline as it streams in, never
// held whole, so what a peer sends cannot grow the memory this takes past
// the cap and one chunk.

#include <cstddef>
#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace lockmere_mcp {

class LineReader {
 public:
  LineReader(int fd, std::size_t max_bytes, std::size_t chunk_bytes = 64 * 1024);

  // The next line without its newline (the last one may lack it), or why it
  // was skipped; nothing once the input has ended or cannot be read.
  std::optional<core::Result<std::string>> next();
  // Whether input has been read past the last line handed out.
  bool buffered() const { return !buffer_.empty(); }

 private:
  void fill();

  int fd_;
  std::size_t max_bytes_;
  std::size_t chunk_bytes_;
  std::string buffer_;     // the start of the line being read
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no newline
  bool skipping_ = false;  // the line being read is already too long
  bool ended_ = false;
};

}  // namespace lockmere_mcp
