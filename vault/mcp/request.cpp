#include "vault/mcp/request.hpp"

namespace lockmere::mcp {
namespace {

using core::json::Presence;
using core::json::Type;

const core::json::RecordSpec& spec() {
  static const core::json::RecordSpec s{"McpRequest",
                                        {{"cmd", Type::text},
                                         {"name", Type::text, Presence::optional},
                                         {"field", Type::text, Presence::optional},
                                         {"cwd", Type::text, Presence::optional},
                                         {"kind", Type::text, Presence::optional},
                                         {"fields", Type::any, Presence::optional},
                                         {"notes", Type::text, Presence::optional},
                                         {"icon", Type::text, Presence::optional}}};
  return s;
}

}  // namespace

core::Result<McpRequest> parse_mcp_request(std::string_view text) {
  auto node = core::json::parse_strict(text);
  if (!node) return std::unexpected(node.error());
  auto f = core::json::read_record(*node, spec());
  if (!f) return std::unexpected(f.error());
  McpRequest r{.cmd = f->text("cmd"),
               .name = f->opt_text("name"),
               .field = f->opt_text("field"),
               .cwd = f->opt_text("cwd"),
               .kind = f->opt_text("kind"),
               .fields = std::nullopt,
               .notes = f->opt_text("notes"),
               .icon = f->opt_text("icon")};
  if (f->has("fields")) {
    auto map = read_text_map(*field_node(*node, "fields", 5));
    if (!map) return core::fail("fields: " + map.error().message());
    r.fields = std::move(*map);
  }
  return r;
}

}  // namespace lockmere::mcp
