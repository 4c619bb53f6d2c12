/*
 * Replaces the running process with a new run of its program through execv. The caller passes the
 * arguments, which own_arguments can recover from /proc, while relaunch_program chooses the path
 * to execute.
 */
#include "core/shell/relaunch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"

namespace core::shell {

namespace fs = std::filesystem;

Result<std::vector<std::string>> own_arguments() {
  auto text = files::read_file("/proc/self/cmdline");
  if (!text) return std::unexpected(text.error());
  std::vector<std::string> argv;
  size_t start = 0;
  while (start < text->size()) {
    // Each argument ends with a NUL, so an empty one survives: "app\0\0" gives "app" and "". A
    // last piece without a NUL runs to the end of the text.
    size_t end = text->find('\0', start);
    if (end == std::string::npos) end = text->size();
    argv.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

fs::path relaunch_program() {
  std::error_code ec;
  fs::path target = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "/proc/self/exe";
  static constexpr std::string_view deleted = " (deleted)";
  std::string s = target.string();
  if (s.ends_with(deleted)) {
    s.resize(s.size() - deleted.size());
    if (::access(s.c_str(), X_OK) == 0) return s;
    // Nothing executable is at the old path, but this link still leads to the running image.
    return "/proc/self/exe";
  }
  return target;
}

Error relaunch(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error("relaunch needs at least the program's name");
  std::vector<char*> args;
  // The pointers borrow from argv, which must stay unchanged until execv; the array has to end
  // with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const fs::path program = relaunch_program();
  ::execv(program.c_str(), args.data());
  return Error("relaunch " + program.string() + ": " + std::strerror(errno));
}

}  // namespace core::shell
