// The desktop's keys and buttons through X RECORD, on a virtual X server,
// pressed by xdotool (through XTEST, as a keyboard would).

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/global_input/linux/key_names.hpp"
#include "core/os/global_input/linux/xrecord_listener.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"

namespace core::os::global_input {
namespace {

// One server serves the whole suite. A non-empty `display_` is the sign that both programs were
// found and the server reported its number; otherwise the tests skip.
class XRecordListenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (core::testing::run_command({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exit_code != 0) return;
    xvfb_ = new core::testing::ChildProcess(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    // With `-displayfd 1` the server prints its display number on stdout once it is ready, so
    // reading the line also waits for startup. A line of `99` becomes `:99`.
    if (auto number = xvfb_->line()) display_ = ":" + *number;
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  // Sets DISPLAY before each test, since one of them changes and then unsets it.
  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "Xvfb and xdotool are needed (Debian xvfb, xdotool)";
    ::setenv("DISPLAY", display_.c_str(), 1);
  }

  static inline core::testing::ChildProcess* xvfb_ = nullptr;
  static inline std::string display_;
};

// The listener's thread appends while the test's thread reads. `copy` holds the lock just long
// enough to duplicate the list, so the reader can walk it without blocking the callback.
struct Seen {
  std::mutex mutex;
  std::vector<InputEvent> events;
  std::vector<InputEvent> copy() {
    std::lock_guard lock(mutex);
    return events;
  }
};

std::string describe(const InputEvent& e) {
  switch (e.kind) {
    case Kind::key_press: return "press " + e.key;
    case Kind::key_release: return "release " + e.key;
    case Kind::button_press:
    case Kind::button_release: {
      // Buttons without a name are told apart by number, so button 9 reads "down 9".
      std::string which = e.button == Button::left     ? "left"
                          : e.button == Button::middle ? "middle"
                          : e.button == Button::right  ? "right"
                                                       : std::to_string(e.button_number);
      return std::string(e.kind == Kind::button_press ? "down " : "up ") + which;
    }
    case Kind::wheel: return "wheel";
    case Kind::mouse_move: return "move";
  }
  return "?";
}

TEST_F(XRecordListenerTest, ReportsKeysAndButtonsOfEveryClientUntilStopped) {
  auto listener = make_xrecord_listener();
  Seen seen;
  // Starts as a failure so that only the return of `listen` can make it a success. The thread
  // writes it, and it is read after the join.
  Status ended = core::fail("still running");
  std::thread thread([&] {
    ended = listener->listen([&](const InputEvent& e) {
      std::lock_guard lock(seen.mutex);
      seen.events.push_back(e);
    });
  });
  // The recording is live once a first marker key comes through.
  ASSERT_TRUE(core::testing::eventually([&] {
    // Keys pressed before the recording is live are lost, so Escape is sent again on each try and
    // several may arrive.
    core::testing::run_command({"xdotool", "key", "Escape"});
    return !seen.copy().empty();
  }));
  // Clicks cover a named button (2), an extra one (9) and the wheel: X reports scrolling as button
  // 4, which must come out as a single "wheel" with no press or release.
  ASSERT_EQ(core::testing::run_command({"xdotool", "keydown", "Home", "keyup", "Home", "key", "q", "click", "2",
                                         "click", "9", "click", "4", "key", "KP_Enter"})
                .exit_code,
            0);
  const std::vector<std::string> expected = {"press Home", "release Home", "press KeyQ", "release KeyQ",
                                             "down middle",  "up middle",    "down 9",     "up 9",
                                             "wheel",        "press KpReturn", "release KpReturn"};
  std::vector<std::string> got;
  ASSERT_TRUE(core::testing::eventually([&] {
    // Each try rebuilds the list from all events so far. Anything before the first Escape is
    // dropped, such as the rest of an earlier press, and late Escapes are left out wherever they
    // turn up.
    got.clear();
    bool after_marker = false;
    for (const auto& e : seen.copy()) {
      if (e.key == "Escape") {
        after_marker = true;
        continue;
      }
      if (after_marker) got.push_back(describe(e));
    }
    // Not an exact count: surplus events also end the wait, and the comparison below then reports
    // them.
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  // `listen` blocks its thread until told to stop, so joining first would hang.
  listener->stop();
  thread.join();
  // Being stopped on request is a normal end, not an error.
  EXPECT_TRUE(ended) << ended.error().message();
}

TEST_F(XRecordListenerTest, FailsWithoutADisplay) {
  ::setenv("DISPLAY", ":999", 1);
  auto listener = make_xrecord_listener();
  auto ended = listener->listen([](const InputEvent&) {});
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "cannot open the X display \":999\"");
  ::unsetenv("DISPLAY");
  // The same listener now gives a different error, which shows that DISPLAY is read on each
  // `listen` and not when the listener is made.
  ended = listener->listen([](const InputEvent&) {});
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "no X display (DISPLAY is not set)");
}

TEST(KeyName, PlaceThenKeysymThenCode) {
  // A known place decides first: AD01 is KeyQ under two different keysyms. When nothing matches,
  // the number shown is the key code, so place I120 with code 121 gives Unknown(121).
  const std::vector<std::tuple<std::string, unsigned long, unsigned, std::string>> cases = {
      {"AD01", 0x0061, 24, "KeyQ"},         // q on a US layout
      {"AD01", 0x0061 + 0x10, 24, "KeyQ"},  // whatever the layout puts there
      {"AE01", 0x0031, 10, "Num1"},
      {"RALT", 0xffea, 108, "AltGr"},    // Alt_R
      {"RALT", 0xfe03, 108, "AltGr"},    // ISO_Level3_Shift
      {"LALT", 0xffe9, 64, "Alt"},
      {"LWIN", 0xffeb, 133, "MetaLeft"},  // Super_L
      {"KPEN", 0xff8d, 104, "KpReturn"},
      {"KP1", 0xff9c, 87, "Kp1"},         // KP_End with NumLock off
      {"", 0, 255, "Unknown(255)"},
      {"I120", 0x1008ff12, 121, "Unknown(121)"},
  };
  for (const auto& [place, sym, code, name] : cases) EXPECT_EQ(key_name(place, sym, code), name) << place;
}

}  // namespace
}  // namespace core::os::global_input
