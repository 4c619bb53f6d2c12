#pragma once
// Cuts a byte stream that arrives in arbitrary chunks into lines, for
// line-oriented streamed responses (server-sent events, JSON lines).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/net/client_message.hpp"

namespace core::net::detail {

class LineSplitter {
 public:
  // A line longer than `max_line` bytes (a "\r" before its "\n" counted) is
  // never buffered whole: the splitter stops there.
  LineSplitter(StreamSink sink, std::size_t max_line) : sink_(std::move(sink)), max_line_(max_line) {}

  // Hands every line completed by this chunk to the sink, without its "\n"
  // or "\r\n". False once the sink has asked to stop or a line is over the cap.
  bool feed(std::string_view chunk);
  // Hands over a last line that had no line break.
  bool finish();

  bool over_cap() const { return over_cap_; }

 private:
  bool emit(std::string_view line);
  bool fits(std::size_t more);

  StreamSink sink_;
  std::size_t max_line_;
  std::string pending_;
  bool over_cap_ = false;
};

}  // namespace core::net::detail
