#include <gtest/gtest.h>

#include "core/shell/desktop/navigation.hpp"

namespace core::shell {
namespace {

TEST(Navigation, OnlyTheBridgeLoadsInTheMainFrameFramesMayShowTheWebAndFollowedLinksGoOutside) {
  using V = NavigationVerdict;
  const std::string origin = "http://127.0.0.1:4000";
  struct Case {
    std::string uri;
    bool followed;
    V verdict;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:4000/index.html#token=abc", false, V::load},
      {"http://127.0.0.1:4000", false, V::load},
      {"http://127.0.0.1:4000?page=2", true, V::load},
      {"about:blank", false, V::load},
      // Look-alikes of the origin.
      {"http://127.0.0.1:40001/", false, V::frame_only},
      {"http://127.0.0.1:4000@evil.test/", true, V::open_outside},
      {"http://127.0.0.1:4000.evil.test/", false, V::frame_only},
      {"http://localhost:4000/", false, V::frame_only},
      // Elsewhere: the user's own programs take followed links only.
      {"https://example.test/docs", true, V::open_outside},
      // Loaded without a click: only inside a frame of the page.
      {"https://example.test/docs", false, V::frame_only},
      {"file:///etc/passwd", false, V::block},
      {"data:text/html,<p>hi</p>", false, V::block},
      {"mailto:someone@example.test", true, V::open_outside},
      {"tel:+15550100", true, V::open_outside},
      {"file:///etc/passwd", true, V::block},
      {"javascript:alert(1)", true, V::block},
      {"data:text/html,<p>hi</p>", true, V::block},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(origin, c.uri, c.followed), c.verdict) << c.uri;
}

}  // namespace
}  // namespace core::shell
