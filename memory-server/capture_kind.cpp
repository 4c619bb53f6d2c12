/*
 * Turns one hook input into a memory draft, storing nothing itself. draft_from_capture reads the
 * fields, takes the project from the working directory and the file from an edit's input, then
 * picks the type: a reported error comes first, then an edit tool, then a plain call. The helpers
 * build the text that follows the tool's name.
 */
#include "memory-server/capture_kind.hpp"

#include <algorithm>
#include <array>

#include "memory-server/texts.hpp"

namespace neurovel {

using core::json::Json;

namespace {

constexpr std::array<std::string_view, 4> kEditTools = {"Edit", "Write", "MultiEdit", "NotebookEdit"};

std::string text_member(const Json& object, std::string_view key) {
  return core::json::string_member(object, key).value_or("");
}

// The tool's own words for its failure, when it reports one.
std::optional<std::string> reported_error(const Json& response) {
  if (!response.is_object()) return std::nullopt;
  // Null, false and "" mean no error here, so {"error": "", "is_error": true} goes on to the flags
  // below; an error that is not a string is kept as its JSON.
  if (auto it = response.find("error"); it != response.end() && !it->is_null() && *it != false && *it != "")
    return it->is_string() ? it->get<std::string>() : core::json::compact(*it);
  for (const char* flag : {"is_error", "isError"})
    if (auto it = response.find(flag); it != response.end() && *it == true) {
      auto content = response.find("content");
      return content == response.end() ? std::string("error") : core::json::compact(*content);
    }
  return std::nullopt;
}

// What an edit wrote: the new text of each change.
std::string written_text(const Json& input) {
  // The first key present wins even when its text is empty, as when an edit deletes something; the
  // edits list is read only when none of them is there.
  for (const char* key : {"new_string", "content", "new_source"})
    if (auto text = core::json::string_member(input, key)) return *text;
  std::string out;
  if (auto edits = input.find("edits"); edits != input.end() && edits->is_array())
    for (const auto& edit : *edits)
      if (edit.is_object()) out += text_member(edit, "new_string") + "\n";
  return out;
}

std::string input_summary(const std::string& tool, const Json& input) {
  if (tool == "Bash")
    if (auto command = core::json::string_member(input, "command")) return *command;
  return input.is_null() ? std::string() : core::json::compact(input);
}

}  // namespace

std::string project_of(std::string_view cwd) {
  while (cwd.size() > 1 && cwd.back() == '/') cwd.remove_suffix(1);
  // "///" is stripped to "/", which has no last component to name a project.
  if (cwd == "/") return "";
  auto slash = cwd.rfind('/');
  return std::string(slash == std::string_view::npos ? cwd : cwd.substr(slash + 1));
}

MemoryDraft draft_from_capture(const Json& raw) {
  // Static, because hook may refer to it for the whole call. A capture that is not an object thus
  // reads as empty: a tool_call with the text ": ", no project and no tags.
  static const Json none = Json::object();
  const Json& hook = raw.is_object() ? raw : none;
  MemoryDraft d;
  std::string tool = text_member(hook, "tool_name");
  Json input = hook.value("tool_input", Json());
  Json response = hook.value("tool_response", Json());
  std::string cwd = text_member(hook, "cwd");
  if (cwd.empty()) cwd = text_member(hook, "project_path");
  d.project = clipped(project_of(cwd), kCaptureNameLimit);
  if (auto session = core::json::string_member(hook, "session_id")) d.session_id = clipped(*session, kCaptureNameLimit);
  if (!tool.empty()) d.tags.push_back(clipped(tool, kCaptureNameLimit));

  bool edits = std::find(kEditTools.begin(), kEditTools.end(), tool) != kEditTools.end();
  if (edits && input.is_object()) {
    auto file = core::json::string_member(input, "file_path");
    d.source_file = file ? file : core::json::string_member(input, "notebook_path");
  }
  std::string head;
  // Tested before the edit tools, so a failed Edit is an error, yet it keeps the source_file set
  // above.
  if (auto error = reported_error(response)) {
    d.type = "error";
    head = tool + " failed: " + *error + "\n" + input_summary(tool, input);
  } else if (edits) {
    d.type = "file_edit";
    head = tool + " " + d.source_file.value_or("") + "\n" + written_text(input);
  } else {
    d.type = "tool_call";
    head = tool + ": " + input_summary(tool, input);
  }
  d.content = clipped(storable(head), kCaptureContentLimit);
  return d;
}

}  // namespace neurovel
