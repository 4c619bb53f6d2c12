#pragma once
// The paste clipboard on X: the CLIPBOARD selection owned from a connection
// and a thread of its own, which answer TARGETS, UTF8_STRING and STRING
// while the caller waits, and read another owner's text with a time limit.
// X keeps no copy of a selection: what this owns lives only here, so when
// it goes it hands the text to a clipboard manager if one runs.

#include <memory>

#include "core/os/input/paste_clipboard.hpp"

namespace core::os::input {

// Fails when $DISPLAY does not open.
Result<std::shared_ptr<PasteClipboard>> open_x11_paste_clipboard();

}  // namespace core::os::input
