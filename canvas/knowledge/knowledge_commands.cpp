/*
 * Registers the thinkrel_ commands, each of which becomes one HTTP request to the knowledge server
 * and is answered with the server's JSON. A table pairs every command name with a function that
 * checks the arguments and builds a Call, or returns an error. One shared handler runs that
 * function when the command is invoked and hands the Call to send, which reads the link, builds a
 * client pinned to its certificate and sends the request. A failure at any of these steps ends as
 * text in the reply. No link or client is kept between commands, so a changed link takes effect
 * with the next one.
 */
#include "canvas/knowledge/knowledge_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "canvas/knowledge/knowledge_link.hpp"
#include "core/base/files.hpp"
#include "core/net/client.hpp"
#include "core/net/percent.hpp"

namespace tessaly::knowledge {
namespace {

using core::json::Json;
using core::shell::Args;
using core::shell::Reply;

// What the server takes in one upload.
constexpr std::size_t kUploadFileLimit = 16 * 1024 * 1024;

std::unexpected<std::string> failed(std::string text) { return std::unexpected(std::move(text)); }

// The table sets at most one of body and form: the git import sends JSON, the file upload sends
// form parts, and the other calls send neither.
struct Call {
  std::string method;
  std::string target;  // path and query
  std::chrono::milliseconds timeout;
  std::optional<Json> body;
  std::vector<core::net::FormPart> form;
};

// One request with the link read afresh; the reply comes on a client thread.
void send(const SupportDir& support_dir, Call call, Reply reply) {
  // Each check that fails replies and returns at once, so the reply is given once on every path.
  auto base = support_dir();
  if (!base) return reply(failed("Thinkrel not configured: no application-support directory"));
  auto link = read_knowledge_link(*base);
  if (!link) return reply(failed(link.error().chain()));
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(link->cert_pem));
  if (!client) return reply(failed("build Thinkrel HTTP client: " + client.error().chain()));
  // The target is appended as it is, so it must begin with a slash and be encoded already.
  core::net::HttpRequest request{.method = std::move(call.method), .url = link->base_url + call.target};
  request.bearer(link->token);
  request.timeout = call.timeout;
  if (call.body) request.json(*call.body);
  request.form = std::move(call.form);
  // The reply moves into the callback and must not be used in this function afterwards.
  client->send_async(std::move(request), [reply = std::move(reply)](core::Result<core::net::HttpResponse> answer) {
    if (!answer) return reply(failed(answer.error().message()));
    // The caller gets the status line alone; the text the server sent with an error is not passed
    // on.
    if (!answer->ok()) return reply(failed("HTTP " + answer->status_line()));
    auto body = answer->ordered_json();
    if (!body) return reply(failed("invalid JSON from Thinkrel: " + body.error().message()));
    reply(std::move(*body));
  });
}

// The upload's file name: the path's last component, "upload" without one.
std::string upload_name(const std::filesystem::path& path) {
  // A trailing slash leaves the last component empty, so the parent is asked: "/a/b/" gives "b".
  // The root has no name at either step and, like "." and "..", becomes "upload".
  std::filesystem::path name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  const std::string text = name.string();
  return text.empty() || text == "." || text == ".." ? "upload" : text;
}

using Build = std::function<core::Result<Call>(const Args&)>;

// Turns a decoding error into the core error type, so that the builders can return it as their own
// failure.
template <class T>
core::Result<T> arg(core::shell::Decoded<T> decoded) {
  if (!decoded) return core::fail(std::move(decoded.error()));
  return std::move(*decoded);
}

}  // namespace

// The timeouts and the directory function are copied into the handlers, which live on after this
// call.
core::Status register_knowledge_commands(core::shell::CommandRegistry& registry, SupportDir support_dir,
                                         KnowledgeTimeouts t) {
  const std::vector<std::pair<const char*, Build>> commands = {
      {"thinkrel_health", [t](const Args&) -> core::Result<Call> { return Call{"GET", "/health", t.health}; }},
      {"thinkrel_stats", [t](const Args&) -> core::Result<Call> { return Call{"GET", "/api/stats", t.read}; }},
      {"thinkrel_documents",
       [t](const Args& a) -> core::Result<Call> {
         // An absent limit becomes 50, but one that does not decode is an error and does not fall
         // back to the default.
         auto limit = arg(a.optional<std::uint32_t>("limit"));
         if (!limit) return std::unexpected(limit.error());
         return Call{"GET", "/api/documents?limit=" + std::to_string(limit->value_or(50)), t.read};
       }},
      {"thinkrel_search",
       [t](const Args& a) -> core::Result<Call> {
         auto query = arg(a.required<std::string>("query"));
         if (!query) return std::unexpected(query.error());
         auto limit = arg(a.optional<std::uint32_t>("limit"));
         if (!limit) return std::unexpected(limit.error());
         // The query is free text and has to be encoded: an unencoded "&" in it would start a new
         // parameter.
         return Call{"GET",
                     "/api/search?" + core::net::form_encode({{"q", *query}, {"limit", std::to_string(limit->value_or(20))}}),
                     t.read};
       }},
      // The server's own defaults for a git import without options.
      {"thinkrel_import_git",
       [t](const Args& a) -> core::Result<Call> {
         auto url = arg(a.required<std::string>("url"));
         if (!url) return std::unexpected(url.error());
         Json body = {{"branch", "main"}, {"glob_pattern", "**/*.md"}, {"project", ""},
                      {"scope", "global"}, {"tags", Json::array()}, {"url", *url}};
         return Call{"POST", "/api/git", t.import, std::move(body)};
       }},
      // The card names a file on this machine; the server gets its bytes.
      {"thinkrel_import_file",
       [t](const Args& a) -> core::Result<Call> {
         auto path = arg(a.required<std::string>("path"));
         if (!path) return std::unexpected(path.error());
         const std::string name = upload_name(*path);
         // The file is read while the Call is built, before the link is looked at, so a bad path
         // is reported even when no server is configured. The limit is 16 MiB, or 16777216 bytes.
         auto bytes = core::files::read_regular_file(*path, kUploadFileLimit);
         if (!bytes) return core::fail(name + ": " + bytes.error().message());
         // The outer result tells of a failed read, the inner one of a missing file. Both messages
         // start with the upload name and not with the full path.
         if (!*bytes) return core::fail(name + ": No such file");
         Call call{"POST", "/api/upload", t.import};
         // The bytes are moved into the form, while the name was copied out beforehand because the
         // error texts need it too.
         call.form = {{.name = "file", .data = std::move(**bytes), .filename = name,
                       .content_type = "application/octet-stream"},
                      {.name = "project", .data = ""},
                      {.name = "scope", .data = "global"},
                      {.name = "tags", .data = ""}};
         return call;
       }},
      {"thinkrel_scan_inbox",
       [t](const Args&) -> core::Result<Call> { return Call{"POST", "/api/scan-inbox", t.import}; }},
  };
  for (const auto& [name, build] : commands) {
    // Copies the builder, because the table is local and is gone by the time a command runs.
    auto handler = [support_dir, build](const Args& args, Reply reply) {
      auto call = build(args);
      if (!call) return reply(failed(call.error().message()));
      send(support_dir, std::move(*call), std::move(reply));
    };
    // Stops at the first name that cannot be added and returns that error; commands added before
    // it are not taken back here.
    if (auto added = registry.add_async(name, core::shell::RunOn::task, std::move(handler)); !added) return added;
  }
  return {};
}

}  // namespace tessaly::knowledge
