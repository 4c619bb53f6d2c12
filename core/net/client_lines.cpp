/*
 * Lines that lie whole inside one chunk go to the sink straight from that chunk; a line spread
 * over several is gathered in pending_, so finish() must follow the last feed() to deliver an
 * unterminated tail.
 */
#include "core/net/client_lines.hpp"

namespace core::net::detail {

bool LineSplitter::emit(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return sink_(line);
}

bool LineSplitter::fits(std::size_t more) {
  // Bytes already held count too: with 6 held and a cap of 10, 5 more set over_cap_.
  over_cap_ = pending_.size() + more > max_line_;
  return !over_cap_;
}

bool LineSplitter::feed(std::string_view chunk) {
  for (auto end = chunk.find('\n'); end != std::string_view::npos; end = chunk.find('\n')) {
    if (!fits(end)) return false;
    bool go_on;
    if (pending_.empty()) {
      go_on = emit(chunk.substr(0, end));
    } else {
      pending_.append(chunk.substr(0, end));
      go_on = emit(pending_);
      pending_.clear();
    }
    chunk.remove_prefix(end + 1);
    if (!go_on) return false;
  }
  if (!fits(chunk.size())) return false;
  pending_.append(chunk);
  return true;
}

bool LineSplitter::finish() {
  if (pending_.empty()) return true;
  std::string last = std::move(pending_);
  pending_.clear();
  return emit(last);
}

}  // namespace core::net::detail
