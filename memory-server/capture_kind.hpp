#pragma once
// What a captured tool call becomes: the hook's input (tool_name,
// tool_input, tool_response, session_id, cwd) read into a memory. Edit and
// write tools make a `file_edit` naming its file, a tool that reports an
// error an `error`, anything else a `tool_call`; the project is the last
// component of the working directory.

#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"

namespace neurovel {

struct MemoryDraft {
  std::string type;
  std::string content;
  std::string project;
  std::optional<std::string> source_file;
  std::optional<std::string> session_id;
  std::vector<std::string> tags;
};

// The most of a name a capture gives (project, tool, session) that a
// memory keeps: an index entry holds a few kilobytes at most, and a folder
// name of 8 000 bytes would fail the memory's insert.
inline constexpr std::size_t kCaptureNameLimit = 256;

// The most of a captured call's text that a memory keeps.
inline constexpr std::size_t kCaptureContentLimit = 4000;

MemoryDraft draft_from_capture(const core::json::Json& hook_input);

// "/home/a/src/belmorix/" → "belmorix"; "" for none.
std::string project_of(std::string_view cwd);

}  // namespace neurovel
