// What fills the knowledge base and reads its state: git import, inbox scan,
// search, tags, statistics, projects and the server's health.

#include <vector>

#include "core/net/percent.hpp"
#include "knowledge/command_answer.hpp"
#include "knowledge/knowledge_commands.hpp"
#include "sidecar-kit/api_client.hpp"
#include "sidecar-kit/json_answer.hpp"

namespace thinkrel {
namespace {

namespace api = sidecar_kit::api;

// A default takes the place of an absent or null text only; an empty text
// is sent as it is.
CommandResult import_git(const Profile& profile, const Args& args) {
  // Decoded first, so a call without a url fails with that error whatever else is wrong in it.
  auto url = args.required<std::string>("url");
  if (!url) return std::unexpected(url.error());
  OrderedJson body;
  for (auto [key, name, fallback] : {std::tuple{"branch", "branch", "main"},
                                     std::tuple{"globPattern", "glob_pattern", "**/*.md"},
                                     std::tuple{"project", "project", ""}, std::tuple{"scope", "scope", "global"}}) {
    auto value = args.optional<std::string>(key);
    if (!value) return std::unexpected(value.error());
    body[name] = value->value_or(fallback);
  }
  auto tags = args.optional<std::vector<std::string>>("tags");
  if (!tags) return std::unexpected(tags.error());
  // The member is present even without tags, as an empty array.
  body["tags"] = tags->value_or(std::vector<std::string>{});
  body["url"] = *url;
  auto request = api::server_request(profile, "POST", "/api/git", profile.import_timeout);
  request.header("Content-Type", "application/json");
  request.body = core::json::compact(body);
  return answer(api::call(profile, request));
}

// All three arguments are decoded before the request is built, so a bad one ends the command with
// nothing sent.
CommandResult search_knowledge(const Profile& profile, const Args& args) {
  auto query = args.required<std::string>("query");
  if (!query) return std::unexpected(query.error());
  auto limit = args.optional<std::uint32_t>("limit");
  if (!limit) return std::unexpected(limit.error());
  auto project = args.optional<std::string>("project");
  if (!project) return std::unexpected(project.error());
  // Only an absent or null limit becomes 50; a limit of 0 is sent as 0. The query "a b" with that
  // limit gives q=a+b&limit=0.
  std::vector<std::pair<std::string, std::string>> pairs{{"q", *query}, {"limit", std::to_string(limit->value_or(50))}};
  // An empty project is left out of the query, unlike in import_git, which sends it. The first
  // dereference opens the decoding result, the second the optional text.
  if (*project && !(*project)->empty()) pairs.emplace_back("project", **project);
  return answer(api::call(profile, api::server_request(profile, "GET", "/api/search?" + core::net::form_encode(pairs),
                                                        profile.read_timeout)));
}

// GET /health: no token, and its own short limit.
CommandResult get_health(const Profile& profile) {
  // The client can fail to build before any request exists; its error is reduced to text because
  // that is what a command's failure carries.
  auto client = api::api_client(profile);
  if (!client) return std::unexpected(client.error().message());
  // Filled in by hand instead of through server_request(), which the other commands here use; this
  // is why get_health cannot be a plain() entry.
  core::net::HttpRequest request;
  request.url = api::server_url(profile, "/health");
  request.timeout = profile.health_timeout;
  return answer(sidecar_kit::json_answer(*client, request));
}

// Makes the handler for an endpoint that takes no arguments; whatever the page passes is ignored.
// `method` and `path` are kept as bare pointers, so they must outlive the handler, as string
// literals do.
core::shell::Handler plain(const Profile& profile, const char* method, const char* path,
                           std::chrono::milliseconds Profile::*timeout) {
  // `timeout` names a member of Profile, not a duration, so its value is read at each call.
  return [&profile, method, path, timeout](const Args&) {
    return answer(api::call(profile, api::server_request(profile, method, path, profile.*timeout)));
  };
}

}  // namespace

std::vector<core::shell::CommandEntry> library_commands(const Profile& profile) {
  using core::shell::RunOn;
  // scan_inbox takes the import timeout, as import_git does; the other plain() entries use the
  // read timeout.
  return {{"import_git", RunOn::task, [&profile](const Args& args) { return import_git(profile, args); }},
          {"scan_inbox", RunOn::task, plain(profile, "POST", "/api/scan-inbox", &Profile::import_timeout)},
          {"search_knowledge", RunOn::task,
           [&profile](const Args& args) { return search_knowledge(profile, args); }},
          {"get_tags", RunOn::task, plain(profile, "GET", "/api/tags", &Profile::read_timeout)},
          {"get_stats", RunOn::task, plain(profile, "GET", "/api/stats", &Profile::read_timeout)},
          {"get_projects", RunOn::task, plain(profile, "GET", "/api/projects", &Profile::read_timeout)},
          {"get_health", RunOn::task, [&profile](const Args&) { return get_health(profile); }}};
}

}  // namespace thinkrel
