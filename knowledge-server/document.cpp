#include "knowledge-server/document.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace thinkrel::knowledge {
namespace {

// One member of a document's object: a text (null when empty and
// `empty_is_null`), or a list of texts.
struct Member {
  std::string_view key;
  const std::string* text = nullptr;
  const std::vector<std::string>* texts = nullptr;
  bool empty_is_null = false;
};

// The compact text of an object of `members`, keys in the order a value of
// it writes them, each text written once from its own string.
template <std::size_t N>
void append_object(std::string& out, std::array<Member, N> members) {
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  char open = '{';
  for (const auto& m : members) {
    out += open;
    open = ',';
    // The keys are plain ASCII names, which stand in quotes as they are.
    out += '"';
    out += m.key;
    out += "\":";
    if (m.texts) {
      out += '[';
      for (std::size_t i = 0; i < m.texts->size(); ++i) {
        if (i) out += ',';
        out += core::json::compact_string((*m.texts)[i]);
      }
      out += ']';
    } else if (m.empty_is_null && m.text->empty()) {
      out += "null";
    } else {
      out += core::json::compact_string(*m.text);
    }
  }
  out += '}';
}

constexpr std::size_t kSummaryMembers = 9;

// id, title, doc_type, source_type, scope, project, language, tags, created_at.
std::array<Member, kSummaryMembers> summary_members(const Document& doc) {
  return {Member{.key = "id", .text = &doc.id},
          Member{.key = "title", .text = &doc.title},
          Member{.key = "doc_type", .text = &doc.doc_type},
          Member{.key = "source_type", .text = &doc.source_type},
          Member{.key = "scope", .text = &doc.scope},
          Member{.key = "project", .text = &doc.project, .empty_is_null = true},
          Member{.key = "language", .text = &doc.language, .empty_is_null = true},
          Member{.key = "tags", .texts = &doc.tags},
          Member{.key = "created_at", .text = &doc.created_at}};
}

template <std::size_t N>
std::array<Member, kSummaryMembers + N> summary_and(const Document& doc, const std::array<Member, N>& more) {
  std::array<Member, kSummaryMembers + N> all{};
  const auto summary = summary_members(doc);
  std::copy(summary.begin(), summary.end(), all.begin());
  std::copy(more.begin(), more.end(), all.begin() + kSummaryMembers);
  return all;
}

}  // namespace

void append_summary(std::string& out, Document doc) { append_object(out, summary_members(doc)); }

void append_result(std::string& out, Document doc) {
  append_object(out, summary_and(doc, std::array{Member{.key = "snippet", .text = &doc.snippet}}));
}

void append_full(std::string& out, Document doc) {
  append_object(out, summary_and(doc, std::array{Member{.key = "content", .text = &doc.content},
                                                 Member{.key = "source_path", .text = &doc.source_path,
                                                        .empty_is_null = true},
                                                 Member{.key = "source_url", .text = &doc.source_url,
                                                        .empty_is_null = true}}));
}

}  // namespace thinkrel::knowledge
