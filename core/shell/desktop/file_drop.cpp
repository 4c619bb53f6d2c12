#include "core/shell/desktop/file_drop.hpp"

#include "core/net/percent.hpp"

namespace core::shell {
namespace {

// The path of a local file URI, still percent-encoded.
std::optional<std::string_view> local_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  const auto slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  // A fragment names no part of a file.
  if (uri.find('#') != std::string_view::npos) return std::nullopt;
  return uri.substr(slash);
}

}  // namespace

std::vector<std::string> dropped_file_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    auto encoded = local_path(uri);
    if (!encoded) continue;
    std::string path = net::percent_decode(*encoded);
    // A NUL would cut the path short for every program it is handed to.
    if (path.find('\0') != std::string::npos) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<json::Json> file_drop_payload(const std::vector<std::string>& uris, Position at) {
  auto paths = dropped_file_paths(uris);
  if (paths.empty()) return std::nullopt;
  return json::Json{{"paths", std::move(paths)}, {"position", {{"x", at.x}, {"y", at.y}}}};
}

}  // namespace core::shell
