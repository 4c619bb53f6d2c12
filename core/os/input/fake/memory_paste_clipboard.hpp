#pragma once
// The paste clipboard for tests: what a test put there as another program
// would have, and every text written, kept in order.

#include <optional>
#include <string>
#include <vector>

#include "core/os/input/paste_clipboard.hpp"

namespace core::os::input {

class MemoryPasteClipboard final : public PasteClipboard {
 public:
  std::optional<std::string> read_text(std::chrono::milliseconds) override { return text; }
  Status write_text(const std::string& written) override {
    if (refuse_writes) return fail("the clipboard refused the text");
    text = written;
    writes.push_back(written);
    return {};
  }
  bool connected() const override { return true; }

  std::optional<std::string> text;
  std::vector<std::string> writes;
  bool refuse_writes = false;
};

}  // namespace core::os::input
