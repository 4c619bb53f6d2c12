#include "core/os/input/linux/x11_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/os/input/linux/x11_errors.hpp"

// Xlib names its int results Status; ours is core::Status.
#undef Status

namespace core::os::input {

namespace {

// The keysym that types a code point: Latin-1 keeps its code, the rest of
// Unicode is 0x01000000 + the code point; line breaks and tabs are keys.
std::optional<KeySym> keysym_of_char(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return std::nullopt;
  if (c < 0x100) return c;
  return 0x01000000 + c;
}

KeySym keysym_of_named(NamedKey key) {
  switch (key) {
    case NamedKey::control: return XK_Control_L;
    case NamedKey::shift: return XK_Shift_L;
    case NamedKey::alt: return XK_Alt_L;
    case NamedKey::meta: return XK_Super_L;
    case NamedKey::return_key: return XK_Return;
    case NamedKey::tab: return XK_Tab;
    case NamedKey::escape: return XK_Escape;
    case NamedKey::backspace: return XK_BackSpace;
  }
  return NoSymbol;
}

// The code points of `text`, a bad UTF-8 sequence read as U+FFFD.
std::vector<char32_t> code_points(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// The core keyboard map: keysyms per key code, group 1's two levels first.
struct KeyMap {
  int min_code = 0, max_code = 0, per_code = 0;
  std::vector<KeySym> syms;

  KeySym at(int code, int column) const { return syms[(code - min_code) * per_code + column]; }
  bool spare(int code) const {
    for (int c = 0; c < per_code; ++c)
      if (at(code, c) != NoSymbol) return false;
    return true;
  }
  // The longest run of consecutive key codes without keysyms. A mapping
  // change rewrites every key of its range, and on an XKB server a key
  // rewritten through the core map comes back with its groups changed, so
  // only spare keys may lie in the range.
  std::vector<int> spare_run() const {
    std::vector<int> best, run;
    for (int code = min_code; code <= max_code; ++code) {
      if (spare(code)) {
        run.push_back(code);
        if (run.size() > best.size()) best = run;
      } else {
        run.clear();
      }
    }
    return best;
  }
  // The key code and whether Shift is needed.
  std::optional<std::pair<KeyCode, bool>> find(KeySym sym) const {
    for (int column = 0; column < std::min(per_code, 2); ++column)
      for (int code = min_code; code <= max_code; ++code)
        if (at(code, column) == sym) return std::pair{static_cast<KeyCode>(code), column == 1};
    return std::nullopt;
  }
};

class X11Keyboard final : public Keyboard {
 public:
  X11Keyboard(Display* display, const Sleeper& sleeper) : display_(display), sleeper_(sleeper) {}
  ~X11Keyboard() override {
    if (!x_connection_broken(display_)) XCloseDisplay(display_);
    unwatch_x_errors(display_);
  }

  Status type_text(std::string_view text) override {
    auto map = read_map();
    if (!map) return std::unexpected(map.error());
    // Each character's key; the missing ones get spare codes, as many at a
    // time as there are spare codes.
    std::vector<KeySym> syms;
    for (char32_t c : code_points(text))
      if (auto sym = keysym_of_char(c)) syms.push_back(*sym);
    const std::vector<int> spares = map->spare_run();
    for (std::size_t start = 0; start < syms.size();) {
      std::map<KeySym, KeyCode> added;
      std::size_t end = start;
      for (; end < syms.size(); ++end) {
        if (map->find(syms[end]) || added.contains(syms[end])) continue;
        if (added.size() == spares.size()) break;
        added[syms[end]] = static_cast<KeyCode>(spares[added.size()]);
      }
      if (end == start) return fail(simulation_failed("no spare key code for the character"));
      if (auto mapped = change_map(*map, added); !mapped) return mapped;
      Status typed;
      for (std::size_t i = start; i < end && typed; ++i) {
        if (auto found = map->find(syms[i]))
          typed = click(found->first, found->second);
        else
          typed = click(added.at(syms[i]), false);
      }
      if (!added.empty()) {
        XSync(display_, False);
        sleeper_.sleep_for(kChangedMapHold, {});
        restore_map(*map, added);
      }
      if (!typed) return typed;
      start = end;
    }
    return sync();
  }

  Status key(Key key, Direction direction) override {
    auto map = read_map();
    if (!map) return std::unexpected(map.error());
    std::optional<std::pair<KeyCode, bool>> found;
    if (const auto* named = std::get_if<NamedKey>(&key)) {
      if (const KeyCode code = XKeysymToKeycode(display_, keysym_of_named(*named))) found = std::pair{code, false};
    } else if (auto sym = keysym_of_char(std::get<char32_t>(key))) {
      found = map->find(*sym);
    }
    if (!found) return fail(simulation_failed("no key code for the key"));
    if (direction == Direction::click) return click(found->first, found->second);
    if (!XTestFakeKeyEvent(display_, found->first, direction == Direction::press, CurrentTime))
      return fail(simulation_failed("failed creating event"));
    return sync();
  }

 private:
  Result<KeyMap> read_map() {
    KeyMap map;
    XDisplayKeycodes(display_, &map.min_code, &map.max_code);
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(map.min_code),
                                       map.max_code - map.min_code + 1, &map.per_code);
    if (!syms || map.per_code < 1) return fail(simulation_failed("the keyboard map could not be read"));
    map.syms.assign(syms, syms + (map.max_code - map.min_code + 1) * map.per_code);
    XFree(syms);
    return map;
  }

  // One mapping change over the spare codes that the new keysyms take.
  Status change_map(const KeyMap& map, const std::map<KeySym, KeyCode>& added) {
    if (added.empty()) return {};
    return write_range(map, added, true);
  }
  void restore_map(const KeyMap& map, const std::map<KeySym, KeyCode>& added) {
    (void)write_range(map, added, false);
  }
  Status write_range(const KeyMap& map, const std::map<KeySym, KeyCode>& added, bool with_added) {
    int low = map.max_code, high = map.min_code;
    for (const auto& [sym, code] : added) low = std::min<int>(low, code), high = std::max<int>(high, code);
    std::vector<KeySym> range(map.syms.begin() + (low - map.min_code) * map.per_code,
                              map.syms.begin() + (high - map.min_code + 1) * map.per_code);
    if (with_added)
      for (const auto& [sym, code] : added)
        std::fill_n(range.begin() + (code - low) * map.per_code, std::min(map.per_code, 2), sym);
    XChangeKeyboardMapping(display_, low, map.per_code, range.data(), high - low + 1);
    return sync();
  }

  Status click(KeyCode code, bool shifted) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    if (shifted && !shift) return fail(simulation_failed("no key code for Shift"));
    bool sent = true;
    if (shifted) sent = XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    sent = sent && XTestFakeKeyEvent(display_, code, True, CurrentTime);
    sent = sent && XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shifted) sent = XTestFakeKeyEvent(display_, shift, False, CurrentTime) && sent;
    if (!sent) return fail(simulation_failed("failed creating event to enter the text"));
    return sync();
  }

  Status sync() {
    XSync(display_, False);
    if (x_connection_broken(display_)) return fail(simulation_failed("the X connection broke"));
    if (auto error = take_x_error(display_)) return fail(simulation_failed(*error));
    return {};
  }

  Display* display_;
  const Sleeper& sleeper_;
};

}  // namespace

Result<std::unique_ptr<Keyboard>> open_x11_keyboard(const Sleeper& sleeper) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail(no_connection("cannot open the X display"));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return fail(no_connection("the X server offers no XTEST"));
  }
  watch_x_errors(display);
  return std::make_unique<X11Keyboard>(display, sleeper);
}

bool x11_input_available() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int opcode = 0, event = 0, error = 0;
  const bool both = XQueryExtension(display, "XTEST", &opcode, &event, &error) &&
                    XQueryExtension(display, "RECORD", &opcode, &event, &error);
  XCloseDisplay(display);
  return both;
}

}  // namespace core::os::input
