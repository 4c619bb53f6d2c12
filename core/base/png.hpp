#pragma once
// PNG encoding of plain RGBA pixels, for images the suite writes itself
// (a pasted clipboard image).

#include <cstdint>
#include <span>
#include <string>

#include "core/base/error.hpp"

namespace core::png {

// 8 bits a channel, rows from the top without padding; `rgba` holds at least
// width * height * 4 bytes (anything past that is ignored).
Result<std::string> encode_rgba(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace core::png
