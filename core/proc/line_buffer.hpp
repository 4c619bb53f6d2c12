#pragma once
// Bytes as they arrive, handed back as whole lines.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core::proc {

class LineBuffer {
 public:
  void append(std::string_view bytes) { pending_.append(bytes); }
  // The next complete line without its '\n'.
  std::optional<std::string> next() {
    const auto nl = pending_.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    return line;
  }
  // What is left after the last line break, taken out.
  std::string rest() { return std::exchange(pending_, {}); }

 private:
  std::string pending_;
};

}  // namespace core::proc
