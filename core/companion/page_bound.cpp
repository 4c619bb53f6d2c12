/*
 * Marks an answer that holds fewer rows than its page should and tells the client where to go on.
 */
#include "core/companion/page_bound.hpp"

#include <algorithm>
#include <string>

namespace core::companion {

void note_cut_page(core::json::Json& answer, const PageShape& page, std::string_view rows) {
  // With total 120, offset 100 and limit 50, 20 rows are due; if 12 were given, next_offset is
  // 112. An offset past the total makes 0 due, so nothing is marked.
  const std::int64_t asked = std::clamp<std::int64_t>(page.total - page.offset, 0, page.limit);
  if (page.given >= asked) return;
  const std::int64_t next = page.offset + page.given;
  answer["truncated"] = true;
  answer["next_offset"] = next;
  answer["note"] = std::to_string(page.given) + " of the " + std::to_string(asked) + " " + std::string(rows) +
                   " asked for fit in one answer of at most " + std::to_string(page.bytes) +
                   " bytes; ask again with offset " + std::to_string(next) + " for the rest";
}

}  // namespace core::companion
