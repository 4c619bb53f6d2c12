#pragma once
// The embedded interface files: lookup of a page request in the asset table,
// media types, and the Brotli coding they are stored in.

#include <span>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/shell/app_config.hpp"

namespace core::shell {

// The asset for a request path (already percent-decoded). Tried in order: the
// path itself, the path with ".html" appended, the path followed by
// "/index.html", and "/index.html"; so "/" and any unknown path land on the
// entry document. Null only when the table has no entry document either.
const Asset* find_asset(std::span<const Asset> assets, std::string_view path);

// The media type for a file name's extension; "application/octet-stream"
// when the extension is unknown.
std::string_view content_type(std::string_view path);

Result<std::string> brotli_decompress(std::string_view compressed);
// Quality 0 to 11; the build embeds at 11.
Result<std::string> brotli_compress(std::string_view plain, int quality = 11);

}  // namespace core::shell
