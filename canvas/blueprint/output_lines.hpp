#pragma once
// One output pipe of a shell step, read line by line as it arrives. A line
// ends at "\n", dropped with a "\r" just before it; the last line is handed
// over at the end of the stream even without one. A line that is not UTF-8
// ends the stream: neither it nor anything after it is handed over, and the
// pipe is closed, so a child still writing to it gets a broken pipe.

#include <functional>
#include <string_view>

#include "core/proc/fd.hpp"
#include "core/proc/line_buffer.hpp"

namespace tessaly::blueprint {

class OutputLines {
 public:
  using Sink = std::function<void(std::string_view)>;
  OutputLines(core::proc::Fd fd, Sink sink) : fd_(std::move(fd)), sink_(std::move(sink)) {}

  bool open() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // Reads what the pipe holds now (it is non-blocking) and hands over each
  // complete line; at the end of the stream, or a read error, the rest too,
  // and closes.
  void read_ready();
  // Stops reading before the stream ends: what has arrived of a last line
  // is handed over as at the end of the stream, and the pipe is closed.
  void finish();

 private:
  // False when the line was refused and the stream closed.
  bool deliver(std::string_view line);

  core::proc::Fd fd_;
  Sink sink_;
  core::proc::LineBuffer pending_;
};

}  // namespace tessaly::blueprint
