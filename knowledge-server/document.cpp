#include "knowledge-server/document.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace thinkrel::knowledge {

using core::json::Json;

namespace {
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The compact text of an object of `members` and `texts`, keys in the order
// a value of it writes them, each text written once from its own string in
// place of the member of its key.
void append_object(std::string& out, const Json& members,
                   std::vector<std::pair<std::string_view, const std::string*>> texts) {
  std::sort(texts.begin(), texts.end());
  auto text = texts.begin();
  bool first = true;
  const auto key = [&](std::string_view k) {
    out += first ? "{" : ",";
    first = false;
    out += core::json::compact_string(k);
    out += ':';
  };
  const auto texts_before = [&](const std::string* k) {
    for (; text != texts.end() && (!k || text->first < *k); ++text) {
      key(text->first);
      out += core::json::compact_string(*text->second);
    }
  };
  for (const auto& [k, value] : members.items()) {
    if (std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == k; })) continue;
    texts_before(&k);
    key(k);
    out += core::json::compact(value);
  }
  texts_before(nullptr);
  out += first ? "{}" : "}";
}

Json summary_json(const Document& doc) {
  return Json{{"id", doc.id},
              {"title", doc.title},
              {"doc_type", doc.doc_type},
              {"source_type", doc.source_type},
              {"scope", doc.scope},
              {"project", text_or_null(doc.project)},
              {"language", text_or_null(doc.language)},
              {"tags", doc.tags},
              {"created_at", doc.created_at}};
}

Json full_json(const Document& doc) {
  Json out = summary_json(doc);
  out["content"] = doc.content;
  out["source_path"] = text_or_null(doc.source_path);
  out["source_url"] = text_or_null(doc.source_url);
  return out;
}

}  // namespace

void append_summary(std::string& out, Document doc) {
  const std::string title = std::move(doc.title);
  append_object(out, summary_json(doc), {{"title", &title}});
}

void append_result(std::string& out, Document doc) {
  const std::string title = std::move(doc.title);
  Json members = summary_json(doc);
  members["snippet"] = std::move(doc.snippet);
  append_object(out, members, {{"title", &title}});
}

void append_full(std::string& out, Document doc) {
  const std::string title = std::move(doc.title), content = std::move(doc.content);
  append_object(out, full_json(doc), {{"title", &title}, {"content", &content}});
}

}  // namespace thinkrel::knowledge
