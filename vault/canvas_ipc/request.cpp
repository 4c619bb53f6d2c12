/*
 * Reads the text of a canvas message in two steps, strict JSON and then a field schema, and
 * returns the error of whichever step fails.
 */
#include "vault/canvas_ipc/request.hpp"

#include "core/base/json_reader.hpp"

namespace lockmere::canvas_ipc {

core::Result<CanvasRequest> parse_canvas_request(std::string_view text) {
  using core::json::field;
  using T = CanvasRequest;
  // Built on the first call and reused after it; a new member of CanvasRequest is read only once
  // it is listed here.
  static const core::json::RecordSchema<T> schema{
      "CanvasRequest",
      {field("cmd", &T::cmd), field("name", &T::name), field("field", &T::field), field("password", &T::password),
       field("text", &T::text), field("more", &T::more)}};
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(node.error());
  return schema.read(*node);
}

}  // namespace lockmere::canvas_ipc
