// The hotkey's state machine, fed the events a listener would deliver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/global_input/fake/scripted_listener.hpp"
#include "core/testing/captured_output.hpp"
#include "core/testing/eventually.hpp"
#include "dictation/hotkey_manager.hpp"

namespace murmelle {
namespace {

namespace gi = core::os::global_input;
using std::chrono::milliseconds;

// Hand-made input events go into the listener's state machine, and the tests compare what it
// pushed into the channel. Each event carries its own time, so holds and taps are told apart
// without sleeping. Mostly a fresh state and channel serve one list of events, which is handled in
// full before the channel is emptied. The last test instead goes through the manager with a
// scripted listener and waits for its log.
gi::InputEvent key(gi::Kind kind, std::string name, int at_ms) {
  gi::InputEvent e;
  e.kind = kind;
  e.key = std::move(name);
  e.at = milliseconds(at_ms);
  return e;
}
gi::InputEvent press(std::string name, int at_ms = 0) { return key(gi::Kind::key_press, std::move(name), at_ms); }
gi::InputEvent release(std::string name, int at_ms = 0) { return key(gi::Kind::key_release, std::move(name), at_ms); }
// The number stays 0 for a named button. The middle button still matches a hotkey on 3, so it is
// recognised by its name and not by this field.
gi::InputEvent button(gi::Kind kind, gi::Button which, int number = 0) {
  gi::InputEvent e;
  e.kind = kind;
  e.button = which;
  e.button_number = static_cast<std::uint8_t>(number);
  return e;
}

// The default key is the settings' name, while the events say AltGr. Cases that use the default
// therefore also depend on the translation tested in ListenerKeyName.
HotkeyConfig config(HotkeyMode mode, std::string key = "RightAlt", std::uint64_t threshold = 200) {
  HotkeyConfig c;
  c.mode = mode;
  c.key = std::move(key);
  c.holdThresholdMs = threshold;
  return c;
}
// The key keeps its RightAlt default, so the case that presses RightAlt and AltGr shows that a
// mouse hotkey disregards a key that would otherwise match.
HotkeyConfig mouse(std::uint32_t number) {
  HotkeyConfig c = config(HotkeyMode::hold);
  c.isMouseButton = true;
  c.mouseButton = number;
  return c;
}

// Stops at the first empty pop and never waits, so it must run after the events were handled. It
// leaves the channel empty for a second round.
std::vector<HotkeyEvent> drain(HotkeyChannel& channel) {
  std::vector<HotkeyEvent> out;
  while (auto popped = channel.try_pop().item) out.push_back(*popped);
  return out;
}

// Nothing reads the channel while the events are handled, so a case that sends more than 32 would
// lose the rest.
std::vector<HotkeyEvent> feed(const HotkeyConfig& c, const std::vector<gi::InputEvent>& events) {
  auto channel = std::make_shared<HotkeyChannel>(kHotkeyChannelCapacity);
  HotkeyListenerState state(c, channel);
  for (const auto& e : events) state.handle_input_event(e);
  return drain(*channel);
}

using E = HotkeyEvent;

struct Case {
  const char* name;
  HotkeyConfig config;
  std::vector<gi::InputEvent> events;
  std::vector<HotkeyEvent> sent;
};

// In the 259 case the configured number does not fit a byte, while an event's number is one: 259 -
// 256 = 3, which is what the event carries.
TEST(HotkeyListenerState, SendsByModeAndMatch) {
  const auto left = gi::Button::left;
  const auto right = gi::Button::right;
  // Smart mode counts from the first press, not from a repeat: with presses at 1000 and 1100 and
  // the release at 1200, the hold is 200 ms and stops; counted from 1100 it would be a 100 ms tap.
  // In the tap case, 1000 to 1199 is 199 ms, so the release sends nothing and the press at 3000
  // sends Toggle. The repeat at 3050 and the release at 3500 then send nothing, although that hold
  // lasted 500 ms.
  const std::vector<Case> cases = {
      {"hold: repeats give one start, the release one stop",
       config(HotkeyMode::hold),
       {press("AltGr"), press("AltGr"), press("AltGr"), release("AltGr")},
       {E::Start, E::Stop}},
      {"hold: a release without a press sends nothing", config(HotkeyMode::hold), {release("AltGr")}, {}},
      {"hold: other keys are ignored", config(HotkeyMode::hold), {press("Alt"), release("KeyA")}, {}},
      {"toggle: every press, repeats included, releases nothing",
       config(HotkeyMode::toggle),
       {press("AltGr"), press("AltGr"), release("AltGr"), press("AltGr")},
       {E::Toggle, E::Toggle, E::Toggle}},
      {"smart: a hold stops at its release",
       config(HotkeyMode::smart),
       {press("AltGr", 1000), press("AltGr", 1100), release("AltGr", 1200)},
       {E::Start, E::Start, E::Stop}},
      {"smart: a tap runs until the next press, whose release sends nothing",
       config(HotkeyMode::smart),
       {press("AltGr", 1000), release("AltGr", 1199), press("AltGr", 3000), press("AltGr", 3050),
        release("AltGr", 3500)},
       {E::Start, E::Toggle}},
      {"smart: after a tap's stop, the next press starts again",
       config(HotkeyMode::smart),
       {press("AltGr", 0), release("AltGr", 50), press("AltGr", 900), release("AltGr", 950),
        press("AltGr", 2000), release("AltGr", 2400)},
       {E::Start, E::Toggle, E::Start, E::Stop}},
      {"smart: a release without a press sends nothing", config(HotkeyMode::smart), {release("AltGr", 10)}, {}},
      {"a mouse hotkey ignores its key", mouse(3), {press("RightAlt"), press("AltGr")}, {}},
      {"middle button as number 3",
       mouse(3),
       {button(gi::Kind::button_press, gi::Button::middle), button(gi::Kind::button_release, gi::Button::middle)},
       {E::Start, E::Stop}},
      {"button 3 by its low byte: 259",
       mouse(259),
       {button(gi::Kind::button_press, gi::Button::other, 3), button(gi::Kind::button_release, gi::Button::other, 3)},
       {E::Start, E::Stop}},
      {"left and right never match",
       mouse(3),
       {button(gi::Kind::button_press, left), button(gi::Kind::button_press, right)},
       {}},
      {"a key hotkey ignores buttons", config(HotkeyMode::hold), {button(gi::Kind::button_press, gi::Button::middle)}, {}},
      {"a browser's key name reaches the listener's",
       config(HotkeyMode::hold, "Digit1"),
       {press("Num1"), release("Num1")},
       {E::Start, E::Stop}},
  };
  for (const auto& c : cases) EXPECT_EQ(feed(c.config, c.events), c.sent) << c.name;
}

TEST(HotkeyListenerState, SmartThresholdEdge) {
  // 199 ms is a tap (the recording keeps running), 200 ms a hold.
  EXPECT_EQ(feed(config(HotkeyMode::smart), {press("AltGr", 0), release("AltGr", 199)}), std::vector{E::Start});
  // The threshold itself counts as a hold, so the comparison includes 200.
  EXPECT_EQ(feed(config(HotkeyMode::smart), {press("AltGr", 0), release("AltGr", 200)}),
            (std::vector{E::Start, E::Stop}));
}

TEST(HotkeyListenerState, FullChannelDropsAndGoesOn) {
  auto channel = std::make_shared<HotkeyChannel>(kHotkeyChannelCapacity);
  HotkeyListenerState state(config(HotkeyMode::toggle), channel);
  // The 33rd press finds 32 events queued and is lost. The push must not block, because this same
  // thread is the one that empties the channel afterwards.
  for (int i = 0; i < 33; ++i) state.handle_input_event(press("AltGr"));
  EXPECT_EQ(drain(*channel).size(), 32u);
  // One more press after the drain shows that the drop left the state machine working and that the
  // lost event is not sent late.
  state.handle_input_event(press("AltGr"));
  EXPECT_EQ(drain(*channel), std::vector{E::Toggle});
}

// Names without an alias pass through unchanged, including ones already in the listener's form
// such as AltGr. Digit10 stays as it is, so the digit rule must match the whole name and not just
// its beginning.
TEST(ListenerKeyName, AliasesAndKeptNames) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"RightAlt", "AltGr"},   {"AltRight", "AltGr"},         {"AltLeft", "Alt"},
      {"Enter", "Return"},     {"ArrowUp", "UpArrow"},        {"ArrowLeft", "LeftArrow"},
      {"Digit0", "Num0"},      {"Digit9", "Num9"},            {"Period", "Dot"},
      {"Semicolon", "SemiColon"}, {"Backquote", "BackQuote"}, {"Backslash", "BackSlash"},
      {"BracketLeft", "LeftBracket"}, {"BracketRight", "RightBracket"}, {"Numpad7", "Kp7"},
      {"KeyA", "KeyA"},        {"F5", "F5"},                  {"Digit10", "Digit10"},
      {"AltGr", "AltGr"},      {"Unknown(62)", "Unknown(62)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(listener_key_name(in), out) << in;
}

TEST(HotkeyManager, LogsItsStartAndAFailureThenEnds) {
  core::testing::CapturedOutput output;
  auto channel = std::make_shared<HotkeyChannel>(kHotkeyChannelCapacity);
  // The script plays a press and a release and then fails with this text.
  auto listener = std::make_unique<gi::ScriptedListener>(
      std::vector<gi::InputEvent>{press("AltGr"), release("AltGr")}, "no X display (DISPLAY is not set)");
  // The manager is a temporary that is gone after this statement, so the started listener must not
  // depend on it.
  ASSERT_TRUE(HotkeyManager(config(HotkeyMode::hold)).start(channel, std::move(listener)));
  // The failure comes after the scripted events, so once its line is seen the start line and both
  // events are there too. Either output stream may carry it.
  ASSERT_TRUE(core::testing::eventually([&] { return output.out().find("Hotkey listener failed") != std::string::npos ||
                                                     output.err().find("Hotkey listener failed") != std::string::npos; }));
  const std::string all = output.out() + output.err();
  // The log names the key as configured, not as the listener's AltGr.
  EXPECT_NE(all.find("Hotkey listener started: \"RightAlt\" mode=Hold"), std::string::npos) << all;
  EXPECT_NE(all.find("Hotkey listener failed: no X display (DISPLAY is not set)"), std::string::npos) << all;
  // The failure does not take back events that were already sent.
  EXPECT_EQ(drain(*channel), (std::vector{E::Start, E::Stop}));
}

}  // namespace
}  // namespace murmelle
