#pragma once
// Codex CLI's config.toml as text in, text out: the document is parsed as a
// whole and written back by the TOML writer, every table's keys in order
// (comments and the old layout are not kept, values are). The hub owns the
// top-level table `otel` and nothing else.

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace pellmoor::connections {

struct CodexOtel {
  std::string endpoint;      // the OTLP logs route
  std::string bearer_token;  // sent as "Bearer <token>"
  std::string ca_certificate;
};

// `text` with `otel` replaced by the hub's table. Errors: the parser's
// message for text that is not TOML.
core::Result<std::string> with_hub_otel(std::string_view text, const CodexOtel& otel);

// `text` without its top-level `otel` table (rewritten also when it has none).
core::Result<std::string> without_otel(std::string_view text);

}  // namespace pellmoor::connections
