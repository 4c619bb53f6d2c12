#include "hub/server/recent_reply.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "hub/server/event_text.hpp"
#include "hub/server/hub_log.hpp"

namespace pellmoor::server::routes {

core::Result<std::string> recent_events_json(EventStore& db, const std::optional<std::string>& source_app,
                                             std::int64_t limit, std::size_t budget) {
  // The rows come newest first and the list runs oldest first. They are
  // written one after another into the reply, which is then turned round in
  // place (all of it reversed, then each row back), so the reply needs no
  // second buffer. Each row is written aside first, to see whether it fits.
  std::string body = "]";
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // where each row starts, and its length
  std::string row;
  bool full = false;
  auto walked = db.each_recent(source_app, limit, [&](StoredEvent&& stored) {
    row.clear();
    append_listed(row, stored);
    const std::size_t comma = rows.empty() ? 0 : 1;
    if (body.size() + comma + row.size() + 1 > budget) {  // the 1 is the opening bracket
      full = true;
      return false;
    }
    if (comma) body += ',';
    rows.emplace_back(body.size(), row.size());
    body += row;
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  body += '[';
  std::ranges::reverse(body);
  for (const auto& [start, length] : rows) {
    const auto from = body.begin() + static_cast<std::ptrdiff_t>(body.size() - start - length);
    std::reverse(from, from + static_cast<std::ptrdiff_t>(length));
  }

  if (full) {
    auto asked = db.count_recent(source_app, limit);
    if (!asked) return std::unexpected(asked.error());
    hub_log().warn("recent events: the reply keeps to {} bytes \u2014 left out {} older events", budget,
                   *asked - static_cast<std::int64_t>(rows.size()));
  }
  return body;
}

}  // namespace pellmoor::server::routes
