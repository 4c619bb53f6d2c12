#pragma once
// What the server makes of a file it imports: its document type and
// language from the file name, its title from its text, and tags as the
// clients send them.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"

namespace thinkrel::knowledge {

// "markdown", "csv", "xml", "code", "data" or "other", by the extension in
// any letter case.
std::string doc_type_for(std::string_view file_name);

// The programming language of a source file ("python", "cpp", ...); empty
// for anything else.
std::string language_for(std::string_view file_name);

// The text of the first Markdown heading ("# Title", "## Title"), else the
// file name.
std::string title_for(std::string_view content, std::string_view file_name);

// Tags from one text: a JSON array of texts, or words separated by commas.
// Each is trimmed; empty ones and repeats are dropped, the order kept.
std::vector<std::string> parse_tags(std::string_view text);
// The same for a list already split.
std::vector<std::string> clean_tags(const std::vector<std::string>& tags);

// A file name that is a name and not a path: not empty, not "." or "..",
// no "/", no NUL. The error says what is wrong.
core::Status check_file_name(std::string_view name);

// Text the store takes: strict UTF-8 without NUL bytes. The error says why not.
core::Status check_text(std::string_view content);

// "global" or "isolated"; an empty text is "global". An isolated document
// needs a project to be found by.
core::Result<std::string> check_scope(std::string_view scope, std::string_view project);

}  // namespace thinkrel::knowledge
