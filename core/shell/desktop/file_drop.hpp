#pragma once
// Files dropped on a window reach its page as one event,
//   window:file-drop {"paths": [...], "position": {"x", "y"}}
// with the files' absolute paths and where the drop landed, in the window's
// pixels (the page's CSS pixels at zoom 1).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"
#include "core/shell/app_config.hpp"

namespace core::shell {

inline constexpr std::string_view kFileDropEvent = "window:file-drop";

// The local files among a drop's URIs, in order, as absolute paths:
// "file:///p" or "file://localhost/p", percent-decoded. Other URIs (another
// scheme or host, a fragment, an escaped NUL) are left out.
std::vector<std::string> dropped_file_paths(const std::vector<std::string>& uris);

// The event's payload; none when the drop holds no file.
std::optional<json::Json> file_drop_payload(const std::vector<std::string>& uris, Position at);

}  // namespace core::shell
