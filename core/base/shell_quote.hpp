#pragma once
// A text as one word of a POSIX shell command line: in single quotes, each
// single quote in it closed, escaped and reopened.

#include <string>
#include <string_view>

namespace core {

inline std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace core
