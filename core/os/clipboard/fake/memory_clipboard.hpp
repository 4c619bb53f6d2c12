#pragma once
// The clipboard for tests: what was written, or what a test put there as
// another program would have, answered from memory.

#include <optional>
#include <utility>

#include "core/os/clipboard/clipboard.hpp"

namespace core::os {

class MemoryClipboard final : public Clipboard {
 public:
  Result<std::string> read_text() override {
    if (!text_) return fail(std::string(kClipboardNoText));
    return *text_;
  }
  // Like a copy in another program, the text replaces an image.
  Status write_text(const std::string& text) override {
    text_ = text;
    image_.reset();
    file_.reset();
    return {};
  }
  Result<ClipboardImage> read_image() override {
    if (!image_) return fail(std::string(kClipboardNoImage));
    return *image_;
  }

  Result<std::string> read_file_path() override {
    if (!file_) return fail(std::string(kClipboardNoFile));
    return *file_;
  }

  void put_image(ClipboardImage image) {
    image_ = std::move(image);
    text_.reset();
    file_.reset();
  }
  // As a file manager's copy: the file's path is also its text.
  void put_file(const std::string& path) {
    file_ = path;
    text_ = path;
    image_.reset();
  }

 private:
  std::optional<std::string> text_;
  std::optional<ClipboardImage> image_;
  std::optional<std::string> file_;
};

}  // namespace core::os
