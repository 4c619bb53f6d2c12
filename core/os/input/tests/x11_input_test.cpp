// The keyboard and the paste clipboard on a virtual X server, against a
// real GTK text view and xclip as the other programs on the clipboard.

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "core/os/input/linux/x11_keyboard.hpp"
#include "core/os/input/linux/x11_paste_clipboard.hpp"
#include "core/os/input/tests/x11_text_target.hpp"

#include <X11/Xlib.h>
#undef Status

namespace core::os::input {
namespace {

using std::chrono::milliseconds;
using X11Input = testing::X11TextTarget;

// Each key code's keysyms, without the empty columns at the end (the
// server may report the map wider after a change).
std::vector<std::vector<KeySym>> keyboard_map() {
  Display* display = XOpenDisplay(nullptr);
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per);
  std::vector<std::vector<KeySym>> map;
  for (int code = 0; code <= high - low; ++code) {
    std::vector<KeySym> key(syms + code * per, syms + (code + 1) * per);
    while (!key.empty() && key.back() == NoSymbol) key.pop_back();
    map.push_back(std::move(key));
  }
  XFree(syms);
  XCloseDisplay(display);
  return map;
}

TEST(X11InputWithoutDisplay, EveryOpeningFailsWithItsText) {
  ::unsetenv("DISPLAY");
  EXPECT_EQ(open_x11_keyboard().error().message(), "no connection could be established: (cannot open the X display)");
  EXPECT_FALSE(open_x11_paste_clipboard());
  EXPECT_FALSE(x11_input_available());
}

// Letters on the map (shifted too), characters it lacks (accented, the euro
// sign, CJK), a tab and a line break; the map is as before afterwards.
TEST_F(X11Input, TypesUnicodeIntoTheFocusedWindowAndPutsTheMapBack) {
  EXPECT_TRUE(x11_input_available());
  const auto before = keyboard_map();
  auto keyboard = open_x11_keyboard();
  ASSERT_TRUE(keyboard) << keyboard.error().message();
  const std::string text = "Ab é€中文\tö\nZ!";
  ASSERT_TRUE((*keyboard)->type_text(text));
  EXPECT_TRUE(receives(text)) << received();
  const auto after = keyboard_map();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t code = 0; code < before.size(); ++code) EXPECT_EQ(after[code], before[code]) << "key code " << code;
  ASSERT_TRUE((*keyboard)->key(NamedKey::return_key, Direction::click));
  ASSERT_TRUE((*keyboard)->key(U'x', Direction::click));
  EXPECT_TRUE(receives(text + "\nx")) << received();
}

TEST_F(X11Input, ServesItsTextAsEachTargetAsks) {
  auto ours = open_x11_paste_clipboard();
  ASSERT_TRUE(ours);
  ASSERT_TRUE((*ours)->write_text("héllo wörld ☃"));
  EXPECT_EQ(clipboard("UTF8_STRING"), "héllo wörld ☃");
  EXPECT_EQ(clipboard("STRING"), "h\xe9llo w\xf6rld ?");
  const std::string targets = clipboard_targets();
  for (const char* target : {"TARGETS", "UTF8_STRING", "STRING"})
    EXPECT_NE(targets.find(target), std::string::npos) << targets;
  EXPECT_EQ(clipboard("image/png"), std::nullopt);
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), "héllo wörld ☃");
  // Another program's copy replaces it.
  offer("later");
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), "later");
}

TEST_F(X11Input, ReadsOnlyPlainTextFromOtherOwners) {
  auto ours = open_x11_paste_clipboard();
  ASSERT_TRUE(ours);
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), std::nullopt) << "nobody owns the clipboard";
  offer("grüße");
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), "grüße");
  offer("Gr\xfc\xdf" "e", "STRING");  // Latin-1 only
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), "Grüße");
  // Above a megabyte xclip hands its text over in pieces (INCR).
  const std::string large(1'500'000, 'x');
  offer(large);
  EXPECT_EQ((*ours)->read_text(milliseconds(5000)).value_or("<none>").size(), large.size());
  offer("\x89PNG\r\n", "image/png");
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), std::nullopt);
}

// An owner that never answers (a window whose main thread is blocked): the
// read gives up at its limit, and the next read is not confused by it.
TEST_F(X11Input, GivesUpOnAnOwnerThatDoesNotAnswer) {
  auto ours = open_x11_paste_clipboard();
  ASSERT_TRUE(ours);
  Display* silent = XOpenDisplay(nullptr);
  Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
  XSync(silent, False);
  EXPECT_EQ((*ours)->read_text(milliseconds(300)), std::nullopt);
  XCloseDisplay(silent);
  offer("after");
  EXPECT_EQ((*ours)->read_text(milliseconds(2000)), "after");
}

// A clipboard manager as the desktop runs one: asked to save, it reads the
// clipboard's text from its owner and then answers the request. Gives up
// after 10 s without a request.
std::string run_clipboard_manager(std::promise<void>& started) {
  Display* display = XOpenDisplay(nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom saved = XInternAtom(display, "SAVED", False);
  XSetSelectionOwner(display, manager, window, CurrentTime);
  XSync(display, False);
  started.set_value();
  std::string text;
  XSelectionRequestEvent request{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (bool asked = false; std::chrono::steady_clock::now() < until;) {
    if (!XPending(display)) {
      pollfd readable{ConnectionNumber(display), POLLIN, 0};
      ::poll(&readable, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest && event.xselectionrequest.selection == manager) {
      request = event.xselectionrequest;
      asked = true;
      XConvertSelection(display, clipboard, utf8, saved, window, CurrentTime);
    } else if (event.type == SelectionNotify && asked && event.xselection.selection == clipboard) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, window, saved, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                         &data);
      if (data) text.assign(reinterpret_cast<char*>(data), count), XFree(data);
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = request.requestor;
      reply.selection = manager;
      reply.target = request.target;
      reply.property = request.property;
      reply.time = request.time;
      XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      XSync(display, False);
      break;
    }
  }
  XCloseDisplay(display);
  return text;
}

// X keeps no copy of a selection: the text owned when the clipboard goes is
// handed to the clipboard manager.
TEST_F(X11Input, HandsItsTextToTheClipboardManagerWhenItGoes) {
  std::promise<void> started;
  auto saved = std::async(std::launch::async, [&] { return run_clipboard_manager(started); });
  started.get_future().wait();
  {
    auto ours = open_x11_paste_clipboard();
    ASSERT_TRUE(ours);
    ASSERT_TRUE((*ours)->write_text("kept after quitting"));
  }
  ASSERT_EQ(saved.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(saved.get(), "kept after quitting");
}

}  // namespace
}  // namespace core::os::input
