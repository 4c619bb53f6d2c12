#include "memory/claude_md.hpp"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"

namespace neurovel::claude_md {
namespace {

namespace fs = std::filesystem;

// Unicode white space beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string_view trim_end(std::string_view text) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    if (std::string_view(" \t\n\v\f\r").find(text.back()) != std::string_view::npos) {
      text.remove_suffix(1);
      trimmed = true;
      continue;
    }
    for (auto space : kWideSpaces)
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
        break;
      }
  }
  return text;
}

// Where the first line after the one holding `from` that is a heading of
// level 1 or 2, other than the memory heading, begins; npos when none.
std::size_t next_top_heading(std::string_view text, std::size_t from) {
  for (std::size_t nl = text.find('\n', from); nl != std::string_view::npos; nl = text.find('\n', nl + 1)) {
    std::string_view line = text.substr(nl + 1);
    line = line.substr(0, line.find('\n'));
    const std::size_t level = line.find_first_not_of('#');
    const std::size_t hashes = level == std::string_view::npos ? line.size() : level;
    // A second memory heading belongs to the section being replaced.
    if ((hashes == 1 || hashes == 2) && (hashes == line.size() || line[hashes] == ' ' || line[hashes] == '\t') &&
        line.find(kHeading) == std::string_view::npos)
      return nl + 1;
  }
  return std::string_view::npos;
}

}  // namespace

core::Status write_claude_md(const fs::path& project, const std::string& content) {
  const fs::path file = project / "CLAUDE.md";
  const std::string section = std::string(kHeading) + "\n\n" + content + "\n";
  // Never blocks: a named pipe or a device at the name is refused at once.
  auto read = core::files::read_regular_file(file);
  if (!read) return core::fail(read.error().chain());
  if (!*read) {
    if (auto made = core::files::create_dirs(project); !made) return made;
    return core::files::write_atomic(file, section, 0644);
  }
  const std::string* text = &**read;
  if (!core::valid_utf8(*text)) return core::fail(core::utf8_lossy(file.string()) + ": stream did not contain valid UTF-8");
  std::string next;
  if (auto at = text->find(kHeading); at != std::string::npos) {
    std::string_view whole(*text);
    const std::size_t after = next_top_heading(whole, at + std::string_view(kHeading).size());
    next = std::string(whole.substr(0, at)) + section;
    if (after != std::string_view::npos) next += "\n" + std::string(whole.substr(after));
  } else {
    next = std::string(trim_end(*text)) + "\n\n" + section;
  }
  // A CLAUDE.md kept elsewhere through a link is the user's choice: the file
  // it points to is written, and the link stays.
  std::error_code ec;
  fs::path target = fs::is_symlink(file, ec) ? fs::canonical(file, ec) : file;
  if (ec) target = file;
  struct stat st{};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
  return core::files::write_atomic(target, next, mode);
}

}  // namespace neurovel::claude_md
