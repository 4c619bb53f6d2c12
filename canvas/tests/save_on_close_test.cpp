// Closing the window: the page is asked for its last save, and the window
// goes once that save is in or the wait is over, whichever comes first, and
// only once.

#include "canvas/app/save_on_close.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

using core::shell::CloseVerdict;

TEST(SaveOnClose, TheWindowGoesAfterTheSaveOrTheWait) {
  // Steps: c(lose requested), s(aved), w(ait over).
  struct Case {
    const char* steps;
    std::vector<CloseVerdict> verdicts;  // one per close request
    std::vector<int> closed_after;       // the number of closes after each step
  };
  const std::vector<Case> cases = {
      {"csw", {CloseVerdict::keep}, {0, 1, 1}},
      {"cws", {CloseVerdict::keep}, {0, 1, 1}},
      // Saves while nobody is closing keep the window.
      {"sscs", {CloseVerdict::keep}, {0, 0, 0, 1}},
      // Asked again while waiting: the user insists, the window goes at once.
      {"ccw", {CloseVerdict::keep, CloseVerdict::close}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    std::vector<std::string> asked;
    std::vector<std::function<void()>> waits;
    int closed = 0;
    auto closing = std::make_shared<SaveOnClose>(SaveOnClose::Hooks{
        [&](std::string_view window) { asked.emplace_back(window); },
        [&](std::function<void()> then) { waits.push_back(std::move(then)); }, [&] { ++closed; }});
    std::vector<CloseVerdict> verdicts;
    std::vector<int> closed_after;
    for (const char* s = c.steps; *s; ++s) {
      if (*s == 'c') verdicts.push_back(closing->on_close_requested("main"));
      if (*s == 's') closing->saved();
      if (*s == 'w')
        for (auto& then : waits) then();
      closed_after.push_back(closed);
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(closed_after, c.closed_after);
    // The page is asked once, in the window that is closing, and one wait is started.
    EXPECT_EQ(asked, std::vector<std::string>{"main"});
    EXPECT_EQ(waits.size(), 1u);
  }
}

// A wait that ends after the application let go of the closer does nothing.
TEST(SaveOnClose, AWaitOutlivingTheCloserDoesNothing) {
  std::function<void()> pending;
  int closed = 0;
  auto closing = std::make_shared<SaveOnClose>(SaveOnClose::Hooks{
      [](std::string_view) {}, [&](std::function<void()> then) { pending = std::move(then); }, [&] { ++closed; }});
  EXPECT_EQ(closing->on_close_requested("main"), CloseVerdict::keep);
  closing.reset();
  pending();
  EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace tessaly
