#pragma once
// Synthetic keyboard input into whatever window has the focus: a Unicode
// text typed as key presses, and single keys pressed or released, from
// which a chord is made.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/error.hpp"

namespace core::os::input {

enum class NamedKey { control, shift, alt, meta, return_key, tab, escape, backspace };
// A named key, or the key that types a character ('v').
using Key = std::variant<NamedKey, char32_t>;

enum class Direction { press, release, click };

// "simulating input failed: (<reason>)", the text of every failed event.
std::string simulation_failed(std::string_view reason);
// "no connection could be established: (<reason>)", when no keyboard opens.
std::string no_connection(std::string_view reason);

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Types `text` (UTF-8) character by character as the user would.
  virtual Status type_text(std::string_view text) = 0;
  virtual Status key(Key key, Direction direction) = 0;

  // `modifier` held while `key` is clicked. Nothing more is sent when the
  // modifier cannot be pressed; once pressed it is always released. The
  // first failure is the answer.
  Status chord(NamedKey modifier, Key key);
};

}  // namespace core::os::input
