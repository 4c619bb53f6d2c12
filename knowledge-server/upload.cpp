/*
 * Reads a multipart form into a document in two stages: first the known parts are collected, then
 * each value is checked before document_for builds the result. Nothing is stored here, and the
 * first failure ends the work with its reason.
 */
#include "knowledge-server/upload.hpp"

#include "core/net/multipart.hpp"
#include "knowledge-server/classify.hpp"
#include "knowledge-server/text_file.hpp"

namespace thinkrel::knowledge {

core::Result<NewDocument> read_upload(const core::net::Request& req) {
  const std::string* type = req.headers.first("content-type");
  auto parts = core::net::read_multipart(type ? *type : std::string_view(), req.body);
  if (!parts) return core::fail("the upload is not a readable form: " + parts.error().message());
  const core::net::MultipartPart* file = nullptr;
  std::string project, scope, tags;
  // Unknown parts are ignored. A repeated project, scope or tags part replaces the earlier one,
  // while a second file is refused.
  for (const auto& part : *parts) {
    if (part.name == "file") {
      if (file) return core::fail("one file per upload");
      file = &part;
    } else if (part.name == "project") {
      project = part.data;
    } else if (part.name == "scope") {
      scope = part.data;
    } else if (part.name == "tags") {
      tags = part.data;
    }
  }
  if (!file) return core::fail("the form has no file");
  // A file part without a filename goes on as an empty name, leaving the verdict to
  // check_file_name.
  const std::string name = file->filename.value_or("");
  if (auto ok = check_file_name(name); !ok) return std::unexpected(ok.error());
  if (auto ok = check_text(file->data); !ok) return core::fail(name + ": " + ok.error().message());
  if (auto ok = check_text(project); !ok) return core::fail("project: " + ok.error().message());
  if (auto ok = check_text(tags); !ok) return core::fail("tags: " + ok.error().message());
  // The scope is checked together with the project, so both must be collected by now.
  auto checked_scope = check_scope(scope, project);
  if (!checked_scope) return std::unexpected(checked_scope.error());
  NewDocument doc = document_for(name, file->data, "upload");
  doc.project = project;
  doc.scope = *checked_scope;
  doc.tags = parse_tags(tags);
  return doc;
}

}  // namespace thinkrel::knowledge
