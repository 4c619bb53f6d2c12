#pragma once
// The vault sockets' wire form: one JSON request object in, one reply object
// out, per connection. Shared by the socket servers and by lockmere-mcp.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace lockmere::mcp {

// {"ok":true,"data":...} or {"ok":false,"error":"..."}, written compact.
struct Reply {
  bool ok = false;
  core::json::Json data;
  std::string error;

  static Reply success(core::json::Json data) { return {true, std::move(data), {}}; }
  static Reply failure(std::string error) { return {false, nullptr, std::move(error)}; }
  std::string text() const;
};

using TextMap = std::map<std::string, std::string>;

// An object whose values are all texts; of two equal names the later wins.
core::Result<TextMap> read_text_map(const core::json::Node& node);

}  // namespace lockmere::mcp
