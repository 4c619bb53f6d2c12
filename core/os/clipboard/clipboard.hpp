#pragma once
// The desktop's clipboard: plain text both ways, and an image read as RGBA
// pixels.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace core::os {

// 8 bits a channel, 4 bytes a pixel in R, G, B, A order, rows from the top,
// no padding between them: rgba.size() == width * height * 4.
struct ClipboardImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const ClipboardImage&) const = default;
};

inline constexpr std::string_view kClipboardNoText = "clipboard holds no text";
inline constexpr std::string_view kClipboardNoImage = "clipboard holds no image";
inline constexpr std::string_view kClipboardNoFile = "clipboard holds no file";
inline constexpr std::string_view kClipboardUnavailable = "clipboard unavailable";

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Result<std::string> read_text() = 0;
  virtual Status write_text(const std::string& text) = 0;
  virtual Result<ClipboardImage> read_image() = 0;
  // The local path of the first file on the clipboard.
  virtual Result<std::string> read_file_path() = 0;
};

// Without a display: every call answers kClipboardUnavailable.
class UnavailableClipboard final : public Clipboard {
 public:
  Result<std::string> read_text() override { return fail(std::string(kClipboardUnavailable)); }
  Status write_text(const std::string&) override { return fail(std::string(kClipboardUnavailable)); }
  Result<ClipboardImage> read_image() override { return fail(std::string(kClipboardUnavailable)); }
  Result<std::string> read_file_path() override { return fail(std::string(kClipboardUnavailable)); }
};

}  // namespace core::os
