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

// The value that read_record took for a field: the last member with that key,
// or the item at the field's position when the record was given as an array.
const core::json::Node* field_node(const core::json::Node& record, std::string_view key, std::size_t position);

// An object whose values are all texts; of two equal names the later wins.
core::Result<TextMap> read_text_map(const core::json::Node& node);

// Tells when the bytes received so far hold a whole JSON object or array, so
// a request that arrives in chunks is read to its end without waiting for the
// peer to close. Anything that does not start like one is complete at once:
// it can only be refused.
class CompletenessScanner {
 public:
  void feed(std::string_view bytes);
  bool complete() const { return complete_; }

 private:
  bool started_ = false;
  bool complete_ = false;
  bool in_string_ = false;
  bool escaped_ = false;
  std::size_t depth_ = 0;
};

}  // namespace lockmere::mcp
