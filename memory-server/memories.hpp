#pragma once
// Memories: listed by filters and full-text search, added (one may
// supersede another, which then drops out of lists and facts), deleted,
// counted, and a project's live decisions and notes as Markdown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/companion/page_bound.hpp"
#include "memory-server/capture_kind.hpp"
#include "memory-server/database.hpp"

namespace neurovel {

struct MemoryFilter {
  std::optional<std::string> project;  // none or empty: every project
  std::optional<std::string> type;
  std::optional<std::string> search;  // words, each a term
  bool include_superseded = false;
  std::uint32_t limit = 50;
  std::uint32_t offset = 0;
  // The most bytes of records one answer holds; the rows past them are left
  // for a later page.
  std::size_t answer_bytes = core::companion::kPageBytes;
};

// The kinds a memory may be of.
bool is_memory_type(std::string_view type);

// {"items": [records], "total": matches}; with a search the best matches first,
// else the newest. A page cut short by `answer_bytes` also says so:
// "truncated": true, "next_offset" where the rest begins, and a "note".
Outcome<core::json::Json> list_memories(Connection& c, const MemoryFilter& filter);

// Stores a draft as it is, inside the caller's transaction: the new record.
Outcome<core::json::Json> insert_memory(Connection& c, const MemoryDraft& draft,
                                        const std::optional<std::string>& supersedes = std::nullopt);

// The new record. `supersedes` names a memory that this one replaces
// (422 when there is none such).
struct NewMemory {
  MemoryDraft draft;
  std::optional<std::string> supersedes;
};
Outcome<core::json::Json> add_memory(Connection& c, const NewMemory& memory);

// {"deleted": true, "id": id}; 404 for an unknown id.
Outcome<core::json::Json> delete_memory(Connection& c, const std::string& id);

// total_chunks, total_sessions, by_type.
Outcome<core::json::Json> memory_counts(Connection& c);

// Names of the projects of memories and specs, sorted.
Outcome<core::json::Json> project_names(Connection& c);

// The live decisions and notes of `project` (every project when empty) as a
// Markdown list, decisions first, oldest first.
Outcome<std::string> project_facts(Connection& c, const std::string& project);

}  // namespace neurovel
