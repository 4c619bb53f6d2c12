#pragma once
// Reading a file that is to become a document, and the document it makes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {

// The most text one document may hold: an upload's body cap.
inline constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;

// The text of the regular file at `path` (a symbolic link is not followed,
// so a file of a cloned repository never reads what a link points at),
// when it is UTF-8 text of at most kMaxDocumentBytes.
core::Result<std::string> read_text_file(const std::filesystem::path& path);

// The document for the text of a file named `name` (its last component is
// the title when no heading gives one, and tells the type and language).
NewDocument document_for(std::string_view name, std::string content, std::string source_type);

}  // namespace thinkrel::knowledge
