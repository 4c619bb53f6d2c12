#include "core/shell/desktop/navigation.hpp"

#include <array>

namespace core::shell {

NavigationVerdict judge_navigation(std::string_view origin, std::string_view uri, bool followed_link) {
  // Same origin means the exact origin followed by the path, query or
  // fragment: "http://127.0.0.1:4000" must not admit "...:40001" or "...@evil".
  if (uri.starts_with(origin)) {
    std::string_view rest = uri.substr(origin.size());
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return NavigationVerdict::load;
  }
  // Empty frames a page creates for itself.
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::load;
  const bool web = uri.starts_with("https://") || uri.starts_with("http://");
  if (!followed_link) return web ? NavigationVerdict::frame_only : NavigationVerdict::block;
  static constexpr std::array<std::string_view, 4> outside{"https://", "http://", "mailto:", "tel:"};
  for (auto scheme : outside)
    if (uri.starts_with(scheme)) return NavigationVerdict::open_outside;
  return NavigationVerdict::block;
}

}  // namespace core::shell
