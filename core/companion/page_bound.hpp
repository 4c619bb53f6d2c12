#pragma once
// The bound on the bytes of one page a list or search answers: the rows
// past it are left for a later page, and a page cut short says so.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json.hpp"
#include "core/companion/mcp_endpoint.hpp"

namespace core::companion {

// The most bytes of rows one answer of a list or search holds.
inline constexpr std::size_t kPageBytes = kMcpAnswerBytes;
// The most an MCP tool's answer holds: the client gets it once more as text
// inside the JSON-RPC reply, where escaping can double it.
inline constexpr std::size_t kToolPageBytes = kPageBytes / 2;

struct PageShape {
  std::int64_t given = 0;   // rows in the answer
  std::int64_t total = 0;   // rows that match
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  std::size_t bytes = kPageBytes;  // the bound the rows were cut at
};

// When fewer rows were given than the page asked for and the matches hold,
// adds "truncated": true, "next_offset" where the rest begins and a "note"
// naming `rows` (say "memories") to `answer`.
void note_cut_page(core::json::Json& answer, const PageShape& page, std::string_view rows);

}  // namespace core::companion
