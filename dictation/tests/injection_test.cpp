// Dictated text into another program's window on a virtual X server: a real
// GTK text view holding the focus, xclip as the program that copied before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/os/input/fake/memory_paste_clipboard.hpp"
#include "core/os/input/fake/recording_keyboard.hpp"
#include "core/os/input/tests/x11_text_target.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/step_sleeper.hpp"
#include "dictation/commands/injection_commands.hpp"
#include "dictation/injection.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace murmelle {
namespace {

using core::json::Json;
using Injection = core::os::input::testing::X11TextTarget;
namespace input = core::os::input;
using std::chrono::milliseconds;

struct Commands {
  core::shell::CommandRegistry registry;
  // A non-fatal check, because googletest's fatal ones return from the function and cannot be used
  // in a constructor.
  Commands() { EXPECT_TRUE(core::shell::add_all(registry, injection_commands(make_app_state(Settings{}, nullptr)))); }
  core::shell::CommandResult run(const char* name, Json args = Json::object()) {
    return registry.find(name)->run(core::shell::Args(name, std::move(args)));
  }
};

// The lines of the injector's log in `out`.
std::vector<std::string> injecting_lines(const std::string& out) {
  // Each entry starts at the word itself, which cuts off whatever the logger puts before it, and
  // ends before the newline. For a last line without one, the length becomes huge and `substr`
  // stops at the end of the text.
  std::vector<std::string> lines;
  for (std::size_t at = out.find("Injecting"); at != std::string::npos; at = out.find("Injecting", at + 1))
    lines.push_back(out.substr(at, out.find('\n', at) - at));
  return lines;
}

// Up to 20 bytes are typed and leave the clipboard alone; more are pasted
// and the earlier text comes back.
TEST_F(Injection, TypesOrPastesByByteLengthAndPutsTheEarlierTextBack) {
  offer("copied before");
  struct Case {
    std::string text;
    const char* log;
  };
  // The first text has 14 characters but 20 bytes: the two accented letters take 2 bytes each and
  // the two Chinese ones 3 each. The added exclamation mark makes 21 bytes and switches to the
  // clipboard. The "chars" in the log are thus bytes.
  const std::vector<Case> cases = {
      {"d\u00e9j\u00e0 vu, \u4e2d\u6587 ok", "Injecting 20 chars via key simulation"},
      {"d\u00e9j\u00e0 vu, \u4e2d\u6587 ok!", "Injecting 21 chars via clipboard"},
      {std::string(2000, 'w'), "Injecting 2000 chars via clipboard"},
  };
  // The cases write into the same view one after the other, so the expected content grows by each
  // text.
  std::string view;
  for (const Case& c : cases) {
    core::testing::CapturedOutput out;
    ASSERT_TRUE(injection::inject(c.text)) << c.log;
    EXPECT_EQ(injecting_lines(out.out()), std::vector<std::string>{c.log});
    view += c.text;
    EXPECT_TRUE(receives(view)) << c.log << ": " << received();
    // This holds after a paste as well, so the next case again starts with the earlier text on the
    // clipboard.
    EXPECT_EQ(clipboard(), "copied before") << c.log;
  }
}

// Only plain text is kept: an image on the clipboard is gone after a paste,
// which leaves the dictated text there.
TEST_F(Injection, AnImageOnlyClipboardEndsWithTheDictatedText) {
  offer("\x89PNG\r\n\x1a\n", "image/png");
  // Exactly 21 bytes, the shortest length that is pasted.
  const std::string text = "twenty-one bytes long";
  ASSERT_TRUE(injection::inject(text));
  EXPECT_TRUE(receives(text)) << received();
  EXPECT_EQ(clipboard(), text);
  EXPECT_EQ(clipboard_targets().find("image/png"), std::string::npos);
}

// Without a Control key on the keyboard the paste chord fails: the error is
// the caller's and the clipboard keeps the dictated text.
TEST_F(Injection, AFailedChordLeavesTheDictatedTextOnTheClipboard) {
  offer("copied before");
  // A separate connection is enough, because the key mapping belongs to the X server and is shared
  // by its clients.
  Display* display = XOpenDisplay(nullptr);
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(display, &low, &high);
  // The result is one flat array with `per` symbols for each key code, starting at `low`. It
  // belongs to the caller until XFree.
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per);
  for (int code = low; code <= high; ++code) {
    // The row of this key code. With low = 8 and per = 7, code 10 starts at index 14.
    KeySym* key = syms + (code - low) * per;
    if (std::find(key, key + per, XK_Control_L) == key + per && std::find(key, key + per, XK_Control_R) == key + per)
      continue;
    // The whole row is blanked, so a Control symbol in any of its columns disappears.
    std::vector<KeySym> none(per, NoSymbol);
    XChangeKeyboardMapping(display, code, per, none.data(), 1);
  }
  XFree(syms);
  // Closing also sends the requests still buffered, so the server has them before the injection
  // starts.
  XCloseDisplay(display);
  const std::string text = "a text that is pasted";
  auto injected = injection::inject(text);
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().message(), "simulating input failed: (no key code for the key)");
  // The earlier text is not put back after a failed chord, so the user can still paste the
  // dictation by hand.
  EXPECT_EQ(clipboard(), text);
  // The v must not be sent without Control, or a stray letter would land in the window.
  EXPECT_EQ(received(), "");
}

// An empty text succeeds without a log line, which is why the list below holds just the one for
// "ok". Enter arrives in the view as a newline.
TEST_F(Injection, EnterAfterTheTextAndNothingForAnEmptyOne) {
  core::testing::CapturedOutput out;
  ASSERT_TRUE(injection::inject(""));
  ASSERT_TRUE(injection::inject("ok"));
  ASSERT_TRUE(injection::press_enter());
  EXPECT_TRUE(receives("ok\n")) << received();
  EXPECT_EQ(injecting_lines(out.out()), std::vector<std::string>{"Injecting 2 chars via key simulation"});
}

TEST_F(Injection, CommandsOnADisplay) {
  Commands commands;
  EXPECT_EQ(commands.run("check_accessibility_permission_cmd").value_or(nullptr), true);
  // Success answers null, so the fallback has to be something else to keep an error apart from it.
  // The probe above answers true and can use null as its fallback.
  ASSERT_EQ(commands.run("inject_text", {{"text", "hi"}}).value_or("<error>"), nullptr);
  EXPECT_TRUE(receives("hi")) << received();
}

// The paste's steps in order on recording stand-ins: the waits, the keys
// of the chord and what the clipboard is given.
TEST(InjectionSteps, PasteInOrderAndWhatAFailureLeaves) {
  using Call = input::KeyLog::Call;
  const Call control_down{{}, input::NamedKey::control, input::Direction::press};
  const Call v{{}, U'v', input::Direction::click};
  const Call control_up{{}, input::NamedKey::control, input::Direction::release};
  // An empty `error` means success, and no value in `before` means a clipboard without text.
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<input::Key> failing_key;
    bool refuse_writes;
    std::string error;
    std::vector<Call> keys;
    std::vector<std::string> writes;
    std::vector<milliseconds> waits;
  };
  const std::string text = "a dictated text of some length";
  // The 50 ms wait falls between the clipboard write and the chord, since a failing chord still
  // leaves it recorded. The 150 ms wait follows a chord that worked, even with nothing to put
  // back. A refused write ends the paste before any wait or key.
  const std::vector<Case> cases = {
      {"earlier text put back", "before", {}, false, "", {control_down, v, control_up}, {text, "before"},
       {milliseconds(50), milliseconds(150)}},
      {"nothing to put back", std::nullopt, {}, false, "", {control_down, v, control_up}, {text},
       {milliseconds(50), milliseconds(150)}},
      // Control goes up even so: left down it would make the next keys shortcuts.
      {"v fails", "before", input::Key{U'v'}, false, "simulating input failed: (failed creating event)",
       {control_down, control_up}, {text}, {milliseconds(50)}},
      {"Control fails", "before", input::Key{input::NamedKey::control}, false,
       "simulating input failed: (failed creating event)", {}, {text}, {milliseconds(50)}},
      {"clipboard refuses", "before", {}, true, "the clipboard refused the text", {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The log is shared because `inject` owns the keyboard it opens; the calls stay readable after
    // that keyboard is gone.
    auto log = std::make_shared<input::KeyLog>();
    log->failing_key = c.failing_key;
    auto clipboard = std::make_shared<input::MemoryPasteClipboard>();
    clipboard->text = c.before;
    clipboard->refuse_writes = c.refuse_writes;
    core::testing::StepSleeper sleeper(2);
    const injection::Facilities facilities{
        .open_keyboard = [&]() -> core::Result<std::unique_ptr<input::Keyboard>> {
          return std::make_unique<input::RecordingKeyboard>(log);
        },
        .open_clipboard = [&]() -> core::Result<std::shared_ptr<input::PasteClipboard>> { return clipboard; },
        .sleeper = &sleeper,
    };
    core::testing::CapturedOutput quiet;
    auto injected = injection::inject(text, facilities);
    EXPECT_EQ(injected ? "" : injected.error().message(), c.error) << c.name;
    EXPECT_EQ(log->calls, c.keys) << c.name;
    EXPECT_EQ(clipboard->writes, c.writes) << c.name;
    EXPECT_EQ(sleeper.waits(), c.waits) << c.name;
  }
}

// With no display, the error depends on the path: the 5-byte text fails for want of a connection,
// the 24-byte one for want of a clipboard.
TEST(InjectionWithoutDisplay, FailsWithItsTextsAndTheProbeSaysNo) {
  ::unsetenv("DISPLAY");
  core::testing::CapturedOutput quiet;
  EXPECT_EQ(injection::inject("short").error().message(),
            "no connection could be established: (cannot open the X display)");
  EXPECT_EQ(injection::inject("longer than twenty bytes").error().message(), injection::kNoClipboard);
  EXPECT_EQ(injection::press_enter().error().message(),
            "no connection could be established: (cannot open the X display)");
  Commands commands;
  EXPECT_EQ(commands.run("inject_text", {{"text", "short"}}).error(),
            "no connection could be established: (cannot open the X display)");
  EXPECT_EQ(commands.run("inject_text").error(),
            "invalid args `text` for command `inject_text`: command inject_text missing required key text");
  // The missing display is a plain false here and not an error, which the fallback would turn into
  // null.
  EXPECT_EQ(commands.run("check_accessibility_permission_cmd").value_or(nullptr), false);
  for (const char* name : {"request_accessibility_permission", "open_accessibility_settings"})
    EXPECT_EQ(commands.run(name).value_or("<error>"), nullptr) << name;
}

}  // namespace
}  // namespace murmelle
