#pragma once

#include <string>

namespace lockmere::mcp {

// A line on standard error, as the sockets report a failed bind.
void log_line(const std::string& line);

}  // namespace lockmere::mcp
