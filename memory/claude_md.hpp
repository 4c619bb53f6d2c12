#pragma once
// The "## Neurovel Memory" section of a project's CLAUDE.md: the project's
// facts as the page exported them, for Claude Code to read.

#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace neurovel::claude_md {

inline constexpr const char* kHeading = "## Neurovel Memory";

// `content` as the section of <project>/CLAUDE.md, written atomically. A new
// file (its directory made) holds the section alone; an earlier section,
// from the heading's first occurrence to the next heading of level 1 or 2,
// is replaced and what follows it kept; else the section goes last, after
// one empty line. A CLAUDE.md that is a link is written where it points.
// Errors: the file system's texts, a CLAUDE.md that is no regular file (a
// named pipe is refused at once), or a file that is not UTF-8.
core::Status write_claude_md(const std::filesystem::path& project, const std::string& content);

}  // namespace neurovel::claude_md
