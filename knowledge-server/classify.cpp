/*
 * Sorts a document by its file name, finds a title in its text, and tidies or refuses what comes
 * with it: tags, file name, content and scope. Type and language both go by the lower-cased
 * extension, and the type falls back on the language table. Both ways of reading tags end in the
 * same cleaning step. The checks return an error with a message for the caller, and the functions
 * keep no state between calls.
 */
#include "knowledge-server/classify.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>
#include <utility>

#include "core/base/json.hpp"
#include "core/base/utf8.hpp"

namespace thinkrel::knowledge {
namespace {

// The part after the last dot: "Notes.MD" gives "md" and "a.tar.gz" gives "gz". A name without a
// dot, or with its only dot in front like ".profile", has no extension.
std::string lower_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(file_name.substr(dot + 1));
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // in UTF-8 names.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Keys must be lower case, since they are compared with a lower-cased extension. The array's size
// is written out, so adding a row means raising the 40.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kLanguages{{
    {"py", "python"},      {"js", "javascript"}, {"mjs", "javascript"}, {"cjs", "javascript"},
    {"jsx", "javascript"}, {"ts", "typescript"}, {"tsx", "typescript"}, {"c", "c"},
    {"h", "c"},            {"cc", "cpp"},        {"cpp", "cpp"},        {"cxx", "cpp"},
    {"hpp", "cpp"},        {"hh", "cpp"},        {"rs", "rust"},        {"go", "go"},
    {"java", "java"},      {"kt", "kotlin"},     {"swift", "swift"},    {"rb", "ruby"},
    {"php", "php"},        {"cs", "csharp"},     {"scala", "scala"},    {"sh", "shell"},
    {"bash", "shell"},     {"zsh", "shell"},     {"sql", "sql"},        {"lua", "lua"},
    {"pl", "perl"},        {"r", "r"},           {"m", "objective-c"},  {"mm", "objective-c"},
    {"css", "css"},        {"scss", "css"},      {"html", "html"},      {"htm", "html"},
    {"vue", "vue"},        {"dart", "dart"},     {"ex", "elixir"},      {"hs", "haskell"},
}};

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The named formats are tried first, and the language table decides the rest: "page.html" is
// "code" because html is listed there, while "photo.png" is "other".
std::string doc_type_for(std::string_view file_name) {
  const std::string ext = lower_extension(file_name);
  if (ext == "md" || ext == "markdown") return "markdown";
  if (ext == "csv" || ext == "tsv") return "csv";
  if (ext == "xml") return "xml";
  if (ext == "json" || ext == "yaml" || ext == "yml" || ext == "toml") return "data";
  if (!language_for(file_name).empty()) return "code";
  return "other";
}

std::string language_for(std::string_view file_name) {
  const std::string ext = lower_extension(file_name);
  for (const auto& [e, language] : kLanguages)
    if (e == ext) return std::string(language);
  return {};
}

// Takes the first usable heading of any level, so "## Setup ##" gives "Setup". Without one, the
// file name is the title.
std::string title_for(std::string_view content, std::string_view file_name) {
  bool in_fence = false;
  while (!content.empty()) {
    const auto end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A last line without a newline uses up all the content, which ends the loop.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    line = trim(line);
    // Inside a fence a line such as "# install" is a comment in sample code, not a heading.
    if (line.starts_with("```") || line.starts_with("~~~")) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence || !line.starts_with('#')) continue;
    // The line starts with '#', so this index is also the number of marks.
    const auto hashes = line.find_first_not_of('#');
    // "#hashtag" is no heading, nor are more than six marks.
    if (hashes == std::string_view::npos || hashes > 6 || line[hashes] != ' ') continue;
    std::string_view heading = trim(line.substr(hashes));
    while (!heading.empty() && heading.back() == '#') heading.remove_suffix(1);  // closing marks
    // Taking the closing marks off "Setup ##" leaves a blank at the end. A heading of marks alone,
    // like "# ##", becomes empty and the search goes on.
    heading = trim(heading);
    if (!heading.empty()) return std::string(heading);
  }
  return std::string(file_name);
}

// Keeps the first of equal tags and the order given. Case counts, so "Ai" and "ai" both stay.
std::vector<std::string> clean_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& tag : tags) {
    std::string t(trim(tag));
    // The set holds its own copy of the tag, so moving t into the result afterwards does not
    // disturb it.
    if (t.empty() || !seen.insert(t).second) continue;
    out.push_back(std::move(t));
  }
  return out;
}

// Accepts a JSON array or a comma-separated list. From ["x", 3, "x"] only "x" remains, as items
// that are not strings are dropped.
std::vector<std::string> parse_tags(std::string_view text) {
  text = trim(text);
  if (text.starts_with('[')) {
    // Text that starts with a bracket but is no valid array is split at commas instead: "[a, b"
    // gives "[a" and "b".
    if (auto parsed = core::json::try_parse(text); parsed && parsed->is_array()) {
      std::vector<std::string> tags;
      for (const auto& item : *parsed)
        if (item.is_string()) tags.push_back(item.get<std::string>());
      return clean_tags(tags);
    }
  }
  std::vector<std::string> parts;
  // Runs at least once, so the piece after the last comma is kept. Empty pieces, as in "a,,b", are
  // removed by clean_tags.
  while (true) {
    const auto comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return clean_tags(parts);
}

// Accepts a single path component only. Backslashes are refused along with slashes, whatever the
// platform.
core::Status check_file_name(std::string_view name) {
  if (name.empty()) return core::fail("the file has no name");
  if (name == "." || name == "..") return core::fail("\"" + std::string(name) + "\" is not a file name");
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return core::fail("a file name may not be a path");
  if (name.find('\0') != std::string_view::npos) return core::fail("a file name may not hold a NUL byte");
  if (!core::valid_utf8(name)) return core::fail("the file name is not UTF-8");
  return {};
}

core::Status check_text(std::string_view content) {
  if (auto fault = core::utf8_fault(content); !fault.empty()) return core::fail("not UTF-8 text: " + fault);
  // NUL is valid UTF-8, so the check above lets it through and it needs one of its own.
  if (content.find('\0') != std::string_view::npos) return core::fail("not text: it holds NUL bytes");
  return {};
}

// Returns the scope to store: an empty one becomes "global", where the project is not looked at.
// The comparison is exact, so "Global" is refused.
core::Result<std::string> check_scope(std::string_view scope, std::string_view project) {
  if (scope.empty() || scope == "global") return std::string("global");
  if (scope != "isolated")
    return core::fail("scope must be \"global\" or \"isolated\", not \"" + core::utf8_lossy(scope) + "\"");
  // Trimmed first, so a project made only of blanks counts as missing.
  if (trim(project).empty()) return core::fail("an isolated document needs a project");
  return std::string("isolated");
}

}  // namespace thinkrel::knowledge
