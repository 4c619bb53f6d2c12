/*
 * Checks, without a server or database, how a hook's JSON becomes a memory draft and how text is
 * prepared for storing and searching. A table of hook inputs runs through draft_from_capture, one
 * named test per row; two further tests cover long or unstorable content and the blanking of
 * search operators.
 */
#include <gtest/gtest.h>

#include "memory-server/capture_kind.hpp"
#include "memory-server/texts.hpp"

namespace {

using core::json::Json;
using neurovel::draft_from_capture;

// A source_file of std::nullopt expects the draft to have none, and content_start is compared as a
// prefix only.
struct CaptureCase {
  const char* name;
  const char* hook_input;
  const char* type;
  std::optional<std::string> source_file;
  const char* project;
  const char* content_start;
};

class CaptureKinds : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureKinds, ToolCallsBecomeTheirKindOfMemory) {
  const auto& c = GetParam();
  auto d = draft_from_capture(Json::parse(c.hook_input));
  EXPECT_EQ(d.type, c.type);
  EXPECT_EQ(d.source_file, c.source_file);
  EXPECT_EQ(d.project, c.project);
  // rfind with position 0 can match only at the start, so this is a prefix test; a mismatch prints
  // the whole content.
  EXPECT_EQ(d.content.rfind(c.content_start, 0), 0u) << d.content;
}

// The project is the last folder of cwd: "/w/b/" gives "b", and "/" or a missing cwd gives an
// empty one. An error that is null or "" counts as none, while a filled error or is_error makes
// the type "error" even for an Edit. Input that is no object still yields a draft, with an empty
// tool name and so the content ": ".
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureKinds,
    ::testing::Values(
        CaptureCase{"Edit",
                    R"({"tool_name":"Edit","tool_input":{"file_path":"/w/app/a.cpp","old_string":"x","new_string":"y"},
                        "tool_response":{"filePath":"/w/app/a.cpp"},"session_id":"s1","cwd":"/w/app"})",
                    "file_edit", "/w/app/a.cpp", "app", "Edit /w/app/a.cpp\ny"},
        CaptureCase{"Write", R"({"tool_name":"Write","tool_input":{"file_path":"/w/b.md","content":"hello"},"cwd":"/w/b/"})",
                    "file_edit", "/w/b.md", "b", "Write /w/b.md\nhello"},
        CaptureCase{"MultiEdit",
                    R"({"tool_name":"MultiEdit","tool_input":{"file_path":"/c.py","edits":[{"new_string":"one"},{"new_string":"two"}]},"cwd":"/"})",
                    "file_edit", "/c.py", "", "MultiEdit /c.py\none\ntwo"},
        CaptureCase{"EditThatFailed",
                    R"({"tool_name":"Edit","tool_input":{"file_path":"/d.c"},"tool_response":{"error":"String not found"},"cwd":"/x/proj"})",
                    "error", "/d.c", "proj", "Edit failed: String not found"},
        CaptureCase{"ErrorFlag",
                    R"({"tool_name":"mcp__x__y","tool_input":{},"tool_response":{"is_error":true,"content":"boom"},"cwd":"p"})",
                    "error", std::nullopt, "p", "mcp__x__y failed: \"boom\""},
        CaptureCase{"Bash", R"({"tool_name":"Bash","tool_input":{"command":"ls -la"},"tool_response":{"stdout":"x","error":null},"cwd":"/w/q"})",
                    "tool_call", std::nullopt, "q", "Bash: ls -la"},
        CaptureCase{"EmptyErrorIsNone", R"({"tool_name":"Read","tool_input":{"file_path":"/r"},"tool_response":{"error":""}})",
                    "tool_call", std::nullopt, "", "Read: {\"file_path\":\"/r\"}"},
        CaptureCase{"NotAnObject", R"([1,2])", "tool_call", std::nullopt, "", ": "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureKinds, ContentIsClippedWholeCharactersAndStorable) {
  // The content holds a NUL byte and ends in a two-byte character, so the draft must both shorten
  // it and drop what a text column cannot hold.
  std::string big(10000, 'a');
  big[3999] = '\0';
  Json hook{{"tool_name", "Write"}, {"tool_input", {{"file_path", "/f"}, {"content", big + "é"}}}};
  auto d = draft_from_capture(hook);
  EXPECT_LE(d.content.size(), neurovel::kCaptureContentLimit);
  EXPECT_EQ(d.content.find('\0'), std::string::npos);
  EXPECT_EQ(d.tags, std::vector<std::string>{"Write"});
}

TEST(SearchTerms, OperatorsAreBlankedAndWordsKept) {
  // Quotes, a leading minus and the word OR in either case are removed, but "orange" shows that
  // only a whole word counts. Characters such as & and | stay as they are.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"plain words", "plain words"},
               {"\"exact phrase\" -not", "exact phrase not"},
               {"this OR that or\tthose", "this that those"},
               {"orange order", "orange order"},
               {"a:* & !b | (c)", "a:* & !b | (c)"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(neurovel::search_terms(c.in), c.out) << c.in;
  // The explicit length 4 keeps the bytes after the NUL in the input. The NUL is dropped, and the
  // invalid byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(neurovel::storable(std::string("a\0b\xff", 4)), "ab\xEF\xBF\xBD");
}

}  // namespace
