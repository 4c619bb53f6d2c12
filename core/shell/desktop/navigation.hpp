#pragma once
// What a window's web view does with a navigation: only pages of the
// application's own bridge load in it; a link the user follows to the outside
// opens in the user's browser (or mail, or phone program) instead.

#include <string_view>

namespace core::shell {

enum class NavigationVerdict { load, open_outside, block };

// `origin` is the bridge's "http://127.0.0.1:<port>"; `followed_link` is
// true for a clicked link or a request for a new window.
NavigationVerdict judge_navigation(std::string_view origin, std::string_view uri, bool followed_link);

}  // namespace core::shell
