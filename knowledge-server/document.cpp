#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {

using core::json::Json;

namespace {
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }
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

Json result_json(const Document& doc) {
  Json out = summary_json(doc);
  out["snippet"] = doc.snippet;
  return out;
}

}  // namespace thinkrel::knowledge
