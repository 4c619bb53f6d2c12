#pragma once
// The clipboard a paste goes through: it owns the desktop's clipboard with a
// plain text and answers the pasting window's requests itself, from a thread
// of its own, so that a caller may block while the target reads.

#include <chrono>
#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace core::os::input {

class PasteClipboard {
 public:
  virtual ~PasteClipboard() = default;
  // The clipboard's plain text; none when it holds no text, its owner
  // refuses or does not answer within `limit`.
  virtual std::optional<std::string> read_text(std::chrono::milliseconds limit) = 0;
  // Takes the clipboard with `text` as its only content, served until
  // another program takes it.
  virtual Status write_text(const std::string& text) = 0;
  // False once the desktop's connection is gone: open another.
  virtual bool connected() const = 0;
};

}  // namespace core::os::input
