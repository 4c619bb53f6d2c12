#pragma once
// Runs the Claude command-line tool on one prompt and streams every line it
// writes to the windows as "claude-output-chunk", then "claude-output-complete".
// Each run leads its own process group and is listed in
// AppState::claude_process while it runs, so interrupt_claude_runs() (the
// command and the quit) can stop them all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "dictation/app_state.hpp"

namespace murmelle::claude {

inline constexpr std::string_view kClaudeNotFound =
    "Claude CLI not found. Install it with: npm install -g @anthropic-ai/claude-code";

// The fixed places the tool is looked for, in order, before `which claude`.
std::vector<std::string> claude_candidates();

// The first candidate that exists (whatever its type or mode), else what
// `which claude` prints, trimmed; none when that is empty or cannot run.
std::optional<std::string> locate_claude(const std::vector<std::string>& candidates);

// `text` without its terminal escape sequences (ESC, "[", digits and ';', a letter).
std::string strip_ansi(std::string_view text);

// The child's PATH: the fixed directories, ":", then this process's PATH
// (nothing when it is unset or not UTF-8).
std::string claude_search_path();

// Starts the tool with "-p <prompt> --dangerously-skip-permissions" in
// `working_dir` (this process's directory when empty), standard input
// /dev/null, and forwards its output until both streams end and it has
// exited. Fails, emitting nothing, when the tool cannot be found or started;
// the tool's own exit status is not a failure.
core::Status run_claude(const std::string& prompt, const std::string& working_dir, AppState& state,
                        const std::vector<std::string>& candidates = claude_candidates());

// SIGTERM to the process group of every running run; each still ends with
// "claude-output-complete".
void interrupt_claude_runs(AppState& state);

}  // namespace murmelle::claude
