/*
 * Stamps each non-empty block with the time and offers it to the queue; make ties queue, clock and
 * slot together.
 */
#include "canvas/terminal_audit/audit_sender.hpp"

#include <algorithm>

namespace tessaly::terminal_audit {

void AuditSender::push(std::string_view session, std::uint8_t direction, std::string_view data,
                       core::proc::InputEcho echo) const {
  if (data.empty()) return;
  // A clock before 1970 counts as 0; cast as it is, -1 would become 18446744073709551615.
  const auto now = std::max<std::int64_t>(link_->clock->now_ms(), 0);
  (void)link_->channel->try_push(Chunk{std::string(session), std::string(data), static_cast<std::uint64_t>(now),
                                       direction, echo});
}

AuditState::Made AuditState::make(const core::Clock& clock, std::size_t capacity) {
  auto channel = std::make_shared<Channel>(capacity);
  auto slot = std::make_shared<ClientSlot>();
  // Holds the clock by address, so the clock must outlive every sender.
  auto link = std::make_shared<AuditSender::Link>(channel, &clock);
  return Made{AuditState{AuditSender(std::move(link), slot)}, std::move(channel), std::move(slot)};
}

}  // namespace tessaly::terminal_audit
