/*
 * Cuts a pipe's bytes into lines for the sink; a closed descriptor marks the stream as over, which
 * makes later calls do nothing.
 */
#include "canvas/blueprint/output_lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/base/utf8.hpp"

namespace tessaly::blueprint {

bool OutputLines::deliver(std::string_view line) {
  if (!core::valid_utf8(line)) {
    fd_.reset();
    pending_.rest();
    return false;
  }
  sink_(line);
  return true;
}

void OutputLines::read_ready() {
  if (!fd_.valid()) return;
  char buf[65536];
  // One read per call, so one busy stream cannot starve the other.
  const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
  // Nothing to read yet, or a signal: the pipe stays open for the next call.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) {
    pending_.append({buf, static_cast<std::size_t>(n)});
    while (auto line = pending_.next()) {
      std::string_view text = *line;
      if (text.ends_with('\r')) text.remove_suffix(1);
      // The refusal has already closed the pipe and emptied the buffer.
      if (!deliver(text)) return;
    }
    return;
  }
  finish();
}

void OutputLines::finish() {
  if (!fd_.valid()) return;
  const std::string rest = pending_.rest();
  if (!rest.empty() && !deliver(rest)) return;
  fd_.reset();
}

}  // namespace tessaly::blueprint
