/*
 * Joins text and newline first, so one call writes both.
 */
#include "vault/mcp/log_line.hpp"

#include <cstdio>

namespace lockmere::mcp {

void log_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace lockmere::mcp
