#pragma once
// Import of a git repository's matching files: a shallow clone of one
// branch into a private temporary directory, every regular file whose path
// matches the pattern stored as a document of source type "git", and the
// clone removed whatever happened (or at the next start, after a kill).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "knowledge-server/store.hpp"

namespace thinkrel::knowledge {

struct GitRequest {
  std::string url;
  std::string branch = "main";
  std::string glob_pattern = "**/*.md";
  std::string project;
  std::string scope = "global";
  std::vector<std::string> tags;
};

struct FileError {
  std::string file;
  std::string error;
};

struct GitOutcome {
  std::int64_t imported = 0;
  std::int64_t skipped = 0;  // matching files whose text was there already
  std::vector<FileError> errors;
};

// What is wrong with the request before anything runs: an empty URL or one
// that begins with "-" (git would read it as an option), an empty or
// "-"-led branch, an empty pattern, a bad scope.
core::Status check_git_request(const GitRequest& request);

// Clones (git with GIT_TERMINAL_PROMPT=0 and the ext transport off, `--`
// before the URL, at most `limit`) into a new private folder inside
// `clones`, and imports.
core::Result<GitOutcome> import_git(KnowledgeStore& store, const GitRequest& request,
                                    const std::filesystem::path& clones,
                                    std::chrono::milliseconds limit = std::chrono::minutes(5));

// Makes `clones` (0700) and removes whatever an earlier run left in it: a
// clone that a kill interrupted.
core::Status empty_clones(const std::filesystem::path& clones);

}  // namespace thinkrel::knowledge
