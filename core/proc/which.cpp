/*
 * Finds an executable by testing one candidate per path entry, left to right, and stopping at the
 * first that passes. The one-argument form only supplies the list, with a fixed default when PATH
 * is unset.
 */
#include "core/proc/which.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace core::proc {
namespace {

bool executable_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> which(std::string_view program, std::string_view path) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) {
    std::string p(program);
    if (executable_file(p)) return p;
    return std::nullopt;
  }
  for (;;) {
    const auto colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    // With program "x", the path "/a::/b" gives "/a/x", "./x" and "/b/x" in turn.
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(program);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

std::optional<std::string> which(std::string_view program) {
  const char* path = std::getenv("PATH");
  return which(program, path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace core::proc
