// The library's and the upload view's commands: the document list with its
// filter, one document, its deletion, and uploads one file at a time.

#include <string_view>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/net/percent.hpp"
#include "knowledge/command_answer.hpp"
#include "knowledge/knowledge_commands.hpp"
#include "sidecar-kit/api_client.hpp"
#include "sidecar-kit/json_answer.hpp"
#include "sidecar-kit/os_text.hpp"

namespace thinkrel {
namespace {

namespace api = sidecar_kit::api;

// The server's cap on an upload: a larger file is refused before it is read.
constexpr std::size_t kUploadLimit = 16 * 1024 * 1024;

// Builds the query from the arguments the page gave and passes the server's reply on. An argument
// of the wrong type ends the command before any request is made.
CommandResult list_documents(const Profile& profile, const Args& args) {
  std::vector<std::pair<std::string, std::string>> query;
  // The first name of each pair is the page's argument, the second the server's query field.
  for (auto [key, name] : {std::pair{"sourceType", "source_type"}, std::pair{"tag", "tag"},
                           std::pair{"project", "project"}, std::pair{"docType", "doc_type"},
                           std::pair{"scope", "scope"}}) {
    auto value = args.optional<std::string>(key);
    if (!value) return std::unexpected(value.error());
    // An empty filter counts as none given, so a cleared field in the page does not search for an
    // empty value.
    if (*value && !(*value)->empty()) query.emplace_back(name, **value);
  }
  // Unlike the filters these two are sent every time: a call with no arguments asks for
  // limit=200&offset=0.
  for (auto [key, fallback] : {std::pair{"limit", 200u}, std::pair{"offset", 0u}}) {
    auto value = args.optional<std::uint32_t>(key);
    if (!value) return std::unexpected(value.error());
    query.emplace_back(key, std::to_string(value->value_or(fallback)));
  }
  return answer(api::call(
      profile, api::server_request(profile, "GET", "/api/documents?" + core::net::form_encode(query),
                                   profile.read_timeout)));
}

// The id as one path segment whatever it holds; "." and ".." escaped too,
// or the client would resolve them as steps up the path.
std::string segment(std::string_view id) {
  if (id == "." || id == "..") return id.size() == 1 ? "%2E" : "%2E%2E";
  return core::net::percent_encode(id);
}

// GET or DELETE of one document.
CommandResult one_document(const Profile& profile, const Args& args, const char* method) {
  auto id = args.required<std::string>("docId");
  if (!id) return std::unexpected(id.error());
  return answer(api::call(
      profile, api::server_request(profile, method, "/api/documents/" + segment(*id), profile.read_timeout)));
}

// The path's last name, trailing "/" and "." not counting; "upload" when
// there is none, it is "..", or it is not UTF-8.
std::string upload_name(std::string_view path) {
  // Each round strips trailing slashes and looks at the last name, going one step up only past a
  // ".". "/a/b/./" becomes "/a/b/.", then "/a/b", and gives "b". A lone "/" keeps its slash,
  // leaves an empty last name and gives "upload".
  while (!path.empty()) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last != "." || slash == std::string_view::npos) {
      if (last.empty() || last == "." || last == ".." || !core::valid_utf8(last)) return "upload";
      return std::string(last);
    }
    path = path.substr(0, slash);
  }
  // Reached when nothing is left, as for an empty path or for "/.", whose part before the slash is
  // empty.
  return "upload";
}

// Sends the files one after another in the order given, all with the same project, scope and tags.
// The first failure ends the command: files already sent stay on the server, but their replies are
// not returned.
CommandResult upload_files(const Profile& profile, const Args& args) {
  auto paths = args.required<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  std::string fields[3];
  // The order here fixes the index into fields that the form below relies on: 0 is project, 1
  // scope, 2 tags.
  const std::pair<const char*, const char*> defaults[] = {{"project", ""}, {"scope", "global"}, {"tags", ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = args.optional<std::string>(defaults[i].first);
    if (!value) return std::unexpected(value.error());
    fields[i] = value->value_or(defaults[i].second);
  }
  // One client serves all the files, and failing to make it ends the command before any file is
  // read.
  auto client = api::api_client(profile);
  if (!client) return std::unexpected(client.error().message());
  auto results = OrderedJson::array();
  for (const auto& path : *paths) {
    const std::string name = upload_name(path);
    // Read inside the loop and moved into the request, so the files are not all held in memory at
    // once.
    auto bytes = sidecar_kit::read_regular_file(path, kUploadLimit);
    if (!bytes) return std::unexpected(name + ": " + bytes.error().message());
    auto request = api::server_request(profile, "POST", "/api/upload", profile.upload_timeout);
    request.form = {{.name = "file", .data = std::move(*bytes), .filename = name,
                     .content_type = "application/octet-stream"},
                    {.name = "project", .data = fields[0]},
                    {.name = "scope", .data = fields[1]},
                    {.name = "tags", .data = fields[2]}};
    auto reply = sidecar_kit::json_answer(*client, request);
    if (!reply) {
      const std::string& text = reply.error().message();
      // The decode error is passed on word for word; other errors get the file's name in front, so
      // the user can tell which of several files failed.
      return std::unexpected(text == sidecar_kit::kDecodeError ? text : name + ": " + text);
    }
    results.push_back(std::move(*reply));
  }
  OrderedJson result;
  result["results"] = std::move(results);
  return result;
}

}  // namespace

// Each command waits on the server, so each runs as a task. The handlers keep a reference to
// profile, which must outlive the entries and the registry they are added to.
std::vector<core::shell::CommandEntry> document_commands(const Profile& profile) {
  using core::shell::RunOn;
  return {{"list_documents", RunOn::task, [&profile](const Args& args) { return list_documents(profile, args); }},
          {"get_document", RunOn::task, [&profile](const Args& args) { return one_document(profile, args, "GET"); }},
          {"delete_document", RunOn::task,
           [&profile](const Args& args) { return one_document(profile, args, "DELETE"); }},
          {"upload_files", RunOn::task, [&profile](const Args& args) { return upload_files(profile, args); }}};
}

}  // namespace thinkrel
