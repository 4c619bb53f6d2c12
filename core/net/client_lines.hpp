#pragma once
// Cuts a byte stream that arrives in arbitrary chunks into lines, for
// line-oriented streamed responses (server-sent events, JSON lines).

#include <string>
#include <string_view>

#include "core/net/client_message.hpp"

namespace core::net::detail {

class LineSplitter {
 public:
  explicit LineSplitter(StreamSink sink) : sink_(std::move(sink)) {}

  // Hands every line completed by this chunk to the sink, without its "\n"
  // or "\r\n". False once the sink has asked to stop.
  bool feed(std::string_view chunk);
  // Hands over a last line that had no line break.
  bool finish();

 private:
  bool emit(std::string_view line);

  StreamSink sink_;
  std::string pending_;
};

}  // namespace core::net::detail
