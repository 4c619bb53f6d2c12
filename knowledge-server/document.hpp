#pragma once
// The knowledge base's records as the routes and the MCP tools see them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"

namespace thinkrel::knowledge {

// A document about to be stored. `project` is empty for none.
struct NewDocument {
  std::string title;
  std::string content;
  std::string doc_type;
  std::string source_type;  // "upload", "git", "inbox"
  std::string source_path;
  std::string source_url;   // empty for none
  std::string scope = "global";
  std::string project;
  std::string language;     // empty for none
  std::vector<std::string> tags;
};

struct Document {
  std::string id;
  std::string title;
  std::string content;  // empty in summaries
  std::string doc_type;
  std::string source_type;
  std::string source_path;
  std::string source_url;
  std::string scope;
  std::string project;
  std::string language;
  std::vector<std::string> tags;
  std::string created_at;  // ISO 8601, UTC, with "Z"
  std::string snippet;     // search results only
};

// The list's row (id, title, doc_type, source_type, scope, project,
// language, tags, created_at; empty project and language as null), or the
// row and its snippet, appended to `out` as the compact text of its object.
// The title, which may be a whole heading line of megabytes, is written once
// straight from the document, and goes with it.
void append_summary(std::string& out, Document doc);
void append_result(std::string& out, Document doc);
// The same of the row, its content, source path and URL; the content too is
// written once straight from the document.
void append_full(std::string& out, Document doc);

// What became of one document handed to the store.
struct AddOutcome {
  bool imported = false;
  std::string id;      // the new document's, or the one that already holds the text
  std::string reason;  // why it was not imported
  std::string title;
};

struct DocumentFilter {
  std::optional<std::string> source_type, tag, project, doc_type, scope;
  std::int64_t limit = 50;
  std::int64_t offset = 0;
  // The page keeps its documents only while their summaries, added up in
  // order, stay within this many bytes.
  std::int64_t answer_bytes = INT64_MAX;
};

struct Stats {
  std::int64_t total = 0;
  std::vector<std::pair<std::string, std::int64_t>> by_doc_type, by_source_type;
};

}  // namespace thinkrel::knowledge
