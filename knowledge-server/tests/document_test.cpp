// A document's object as the routes write it: the same text as the JSON
// value of its members would write, for texts that need escaping, texts
// beyond ASCII or not UTF-8 at all, and empty members that stand as null.
#include <gtest/gtest.h>

#include <string>

#include "core/base/json.hpp"
#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {
namespace {

using core::json::Json;

// An empty string counts as absent here, so the expected text has null for it and not "".
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The members that the three written forms share. The test compares text, not parsed values, so
// the append functions must write members in the order in which compact prints them. Empty tags
// stay an array; of these members just project and language turn to null.
Json summary_value(const Document& d) {
  return Json{{"id", d.id},           {"title", d.title}, {"doc_type", d.doc_type},
              {"source_type", d.source_type}, {"scope", d.scope}, {"project", text_or_null(d.project)},
              {"language", text_or_null(d.language)}, {"tags", d.tags}, {"created_at", d.created_at}};
}

// The project decides several members: "alpha" gives scope "isolated", source_path
// "notes/alpha.md" and language "cpp", while an empty one gives scope "global" and leaves path,
// URL and language empty, which exercises the nulls.
Document document(std::string title, std::string text, std::vector<std::string> tags, std::string project) {
  return Document{.id = "0b6f3c2e-1d4a-4f0e-9c1b-2a3d4e5f6a7b",
                  .title = std::move(title),
                  .content = text + "\n\nthe rest",
                  .doc_type = "markdown",
                  .source_type = "upload",
                  .source_path = project.empty() ? "" : "notes/" + project + ".md",
                  .source_url = project.empty() ? "" : "https://example.com/" + project,
                  .scope = project.empty() ? "global" : "isolated",
                  .project = project,
                  .language = project.empty() ? "" : "cpp",
                  .tags = std::move(tags),
                  .created_at = "2026-03-07T09:30:00.000Z",
                  .snippet = "…" + text + "…"};
}

TEST(KnowledgeDocument, ObjectsAreTheTextOfTheirJsonValue) {
  // The fourth document mixes bytes that UTF-8 does not allow (\xff, \xfe), a lead byte with
  // nothing after it (\xc3) and a three-byte sequence cut after two (\xe2\x80). In the last one
  // the empty title stays "".
  const Document docs[] = {
      document("Plain", "plain words", {"docs", "api"}, ""),
      document("Quote \" and \\ slash / tab\t", "line\nbreak\r\x01\x1f control", {"a \"b\"", ""}, "alpha"),
      document("Größe — 日本語", "café naïve", {"ünï"}, "ß"),
      document("bad \xff\xfe utf-8 \xc3", "cut \xe2\x80 sequence", {"\x80"}, "p\xc0"),
      document("", "", {}, ""),
  };
  for (const auto& d : docs) {
    Json result = summary_value(d);
    result["snippet"] = d.snippet;
    Json full = summary_value(d);
    full["content"] = d.content;
    full["source_path"] = text_or_null(d.source_path);
    full["source_url"] = text_or_null(d.source_url);

    // The leading "[" shows that the functions append: one that replaced the string would lose it
    // and fail the comparison.
    std::string summary_out = "[", result_out = "[", full_out = "[";
    append_summary(summary_out, d);
    append_result(result_out, d);
    append_full(full_out, d);
    EXPECT_EQ(summary_out, "[" + core::json::compact(summary_value(d))) << d.title;
    EXPECT_EQ(result_out, "[" + core::json::compact(result)) << d.title;
    EXPECT_EQ(full_out, "[" + core::json::compact(full)) << d.title;
  }
}

}  // namespace
}  // namespace thinkrel::knowledge
