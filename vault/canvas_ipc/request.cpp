#include "vault/canvas_ipc/request.hpp"

#include "core/base/json_reader.hpp"

namespace lockmere::canvas_ipc {

core::Result<CanvasRequest> parse_canvas_request(std::string_view text) {
  using core::json::Presence;
  using core::json::Type;
  static const core::json::RecordSpec spec{"CanvasRequest",
                                           {{"cmd", Type::text},
                                            {"name", Type::text, Presence::optional},
                                            {"field", Type::text, Presence::optional},
                                            {"password", Type::text, Presence::optional}}};
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(node.error());
  auto f = core::json::read_record(*node, spec);
  if (!f) return std::unexpected(f.error());
  return CanvasRequest{f->text("cmd"), f->opt_text("name"), f->opt_text("field"), f->opt_text("password")};
}

}  // namespace lockmere::canvas_ipc
