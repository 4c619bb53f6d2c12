#include "vault/mcp/protocol.hpp"

namespace lockmere::mcp {

std::string Reply::text() const {
  // The two keys in their order around the compact value: a copy of `data`
  // into an ordered object only to write it cost a request as much again.
  if (ok) return R"({"ok":true,"data":)" + core::json::compact(data) + "}";
  return R"({"ok":false,"error":)" + core::json::compact(core::json::Json(error)) + "}";
}

core::Result<TextMap> read_text_map(const core::json::Node& node) {
  using Kind = core::json::Node::Kind;
  auto at = [](const core::json::Node& n) {
    return " at line " + std::to_string(n.line) + " column " + std::to_string(n.column);
  };
  if (node.kind != Kind::object) return core::fail("invalid type: expected a map of strings" + at(node));
  TextMap map;
  for (const auto& [key, value] : node.members) {
    if (value.kind != Kind::string)
      return core::fail("invalid type: the value of `" + key + "` is not a string, expected a string" + at(value));
    map[key] = value.text;
  }
  return map;
}

}  // namespace lockmere::mcp
