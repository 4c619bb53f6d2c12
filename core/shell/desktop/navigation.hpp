#pragma once
// What a window's web view does with a navigation: only pages of the
// application's own bridge load in its main frame; a link the user follows to
// the outside opens in the user's browser (or mail, or phone program) instead.
// A page may frame an http(s) page of another origin (a chat client, say): the
// view's main frame is held on the bridge all the same.

#include <string_view>

namespace core::shell {

// frame_only: loads in a sub-frame; a main-frame load of it is stopped and
// the bridge's page loaded again (the decision cannot tell the frames apart,
// the main frame's load can).
enum class NavigationVerdict { load, open_outside, frame_only, block };

// `origin` is the bridge's "http://127.0.0.1:<port>"; `followed_link` is
// true for a clicked link or a request for a new window.
NavigationVerdict judge_navigation(std::string_view origin, std::string_view uri, bool followed_link);

}  // namespace core::shell
