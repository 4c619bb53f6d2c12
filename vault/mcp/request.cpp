#include "vault/mcp/request.hpp"

namespace lockmere::mcp {

// The schema is built once, on the first call. Keep the order of its entries: a record given as an
// array is matched by position, so "cmd" must stay first.
core::Result<McpRequest> parse_mcp_request(std::string_view text) {
  using core::json::field;
  using T = McpRequest;
  // `fields` is read from its node: of two equal names in it the later wins.
  static const core::json::RecordSchema<T> schema{"McpRequest",
                                                  {field("cmd", &T::cmd),
                                                   field("name", &T::name),
                                                   field("field", &T::field),
                                                   field("cwd", &T::cwd),
                                                   field("kind", &T::kind),
                                                   field("fields", &T::fields, read_text_map),
                                                   field("notes", &T::notes),
                                                   field("icon", &T::icon)}};
  // Malformed JSON fails here; a well-formed value of the wrong shape fails in the schema's read.
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(node.error());
  return schema.read(*node);
}

}  // namespace lockmere::mcp
