#pragma once
// A strict reader of multipart/form-data bodies (RFC 7578): the boundary from
// the Content-Type, every part with its Content-Disposition name and file
// name, nothing before the first boundary but an optional preamble, a
// closing boundary required.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace core::net {

struct MultipartPart {
  std::string name;                     // the form field
  std::optional<std::string> filename;  // as sent: the caller decides what it may be
  std::string content_type;             // "text/plain" when the part has none
  std::string data;
};

// Errors: "not multipart/form-data", "no boundary", "malformed part header",
// "part without a name", "no closing boundary", "too many parts".
Result<std::vector<MultipartPart>> read_multipart(std::string_view content_type, std::string_view body);

}  // namespace core::net
