#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {

using core::json::Json;

namespace {
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// `rest`'s members and then the title, the last of the object's keys in their order.
void append_with_title(std::string& out, Json rest, const std::string& title) {
  rest.erase("title");
  const std::string members = core::json::compact(rest);
  out.append(members, 0, members.size() - 1);
  out += ",\"title\":";
  out += core::json::compact_string(title);
  out += '}';
}
}  // namespace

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

void append_summary(std::string& out, Document doc) {
  const std::string title = std::move(doc.title);
  append_with_title(out, summary_json(doc), title);
}

void append_result(std::string& out, Document doc) {
  const std::string title = std::move(doc.title);
  Json rest = summary_json(doc);
  rest["snippet"] = std::move(doc.snippet);
  append_with_title(out, std::move(rest), title);
}

}  // namespace thinkrel::knowledge
