/*
 * Finds per-user folders and converts between "~" and full paths. HOME, read through home_dir,
 * feeds the fallback in xdg_dir as well as expand_home and shown; account alone asks the user
 * database. An empty variable counts as unset.
 */
#include "core/base/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace core::paths {
namespace {
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::filesystem::path(v);
}

// The XDG rules ignore a relative base directory.
std::optional<std::filesystem::path> xdg_dir(const char* name, const std::filesystem::path& under_home) {
  if (auto xdg = env_path(name); xdg && xdg->is_absolute()) return xdg;
  if (auto home = home_dir()) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return env_path("HOME"); }

std::optional<std::filesystem::path> expand_home(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::filesystem::path(path);
  auto home = home_dir();
  if (!home) return std::nullopt;
  // Put end to end, so "~/" keeps its slash and "~//x" stays in the home.
  return home->native() + std::string(path.substr(1));
}

Account account() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry is not an error: the call returns 0 and leaves `found` null, so both are
  // tested. The entry's strings point into `buffer`, which must live until they are copied.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return {found->pw_dir ? found->pw_dir : "", found->pw_shell ? found->pw_shell : ""};
}

std::optional<std::filesystem::path> app_support_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string shown(const std::filesystem::path& path) {
  const auto home = home_dir();
  if (!home || !home->is_absolute() || !path.is_absolute()) return path.string();
  // Compared by whole components: /home/ab is not in /home/a.
  const auto inside = path.lexically_normal().lexically_relative(home->lexically_normal());
  // For the home /home/a, /home/a/b/../x gives "x" and is shown as "~/x"; /home/ab gives "../ab"
  // and stays whole.
  if (inside.empty() || *inside.begin() == "..") return path.string();
  return inside == "." ? "~" : "~/" + inside.string();
}

}  // namespace core::paths
