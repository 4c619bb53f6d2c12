#pragma once

#include <string>
#include <string_view>

namespace core {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text);

// Empty when `text` is strict UTF-8, else the decoder's description of the
// first fault: how many bytes form the invalid sequence, or that the text
// ends inside one.
std::string utf8_fault(std::string_view text);

// `text` with each invalid sequence (the longest start of a valid one, or a
// single byte) replaced by U+FFFD, as for showing a file path.
std::string utf8_lossy(std::string_view text);

}  // namespace core
