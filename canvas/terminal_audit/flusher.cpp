/*
 * Runs one thread that repeats cycle(): wait for a chunk, drain what is queued into buffers_, then
 * post. Events in pending go out in the same cycle, while output gathers until a flush is due.
 * Typed commands and output both pass through withhold_vault_values on their way. The thread alone
 * uses buffers_; the destructor reaches it through stopping_ and the queue.
 */
#include "canvas/terminal_audit/flusher.hpp"

#include <future>

#include "canvas/terminal_audit/audit_client.hpp"
#include "canvas/terminal_audit/session_event.hpp"
#include "canvas/terminal_audit/text_scan.hpp"

namespace tessaly::terminal_audit {
namespace {

// The flusher's posts go one at a time, in the order the events were found.
void post_and_wait(const AuditClient& client, std::string_view session, std::string_view event_type,
                   core::json::Json payload) {
  // The callback holds a reference to this local, so the function must not return before it has
  // run; a done that never ran would block the flusher here.
  std::promise<void> over;
  client.post_audit(kSourceApp, session, event_type, std::move(payload), [&over] { over.set_value(); });
  over.get_future().wait();
}

}  // namespace

void flush_stdout(const AuditClient& client, std::map<std::string, std::string>& output,
                  const lockmere::VaultSocket& vault, bool more_follows, const std::atomic<bool>* stopping) {
  // Moved out first, because held ends are put back into output during the loop.
  auto taken = std::move(output);
  output.clear();
  for (const auto& [session, text] : taken) {
    if (stopping && *stopping) return;
    if (trim(text).empty()) continue;
    // Whole, not trimmed: a held end is the output exactly as it ends.
    auto shown = withhold_vault_values(vault, text, more_follows, stopping);
    if (stopping && *stopping) return;  // what the vault did not see stays here
    if (!shown.held.empty()) output[session] = std::move(shown.held);
    const auto trimmed = trim(shown.text);
    if (!trimmed.empty()) post_and_wait(client, session, events::kTerminalOutput, {{"output", std::string(trimmed)}});
  }
}

// thread_ is declared last, so the members that cycle() uses are built before it starts.
Flusher::Flusher(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot, FlusherOptions options)
    : receiver_(std::move(receiver)), slot_(std::move(slot)), options_(options), thread_([this] {
        while (cycle()) {
        }
      }) {}

Flusher::~Flusher() {
  // Both steps come before join(): the flag stops work between posts, and close() ends a wait on
  // the queue.
  stopping_ = true;
  receiver_->close();
  thread_.join();
}

bool Flusher::cycle() {
  buffers_.pending.clear();
  auto next = receiver_->pop_for(options_.quiet_time);
  if (next.closed || stopping_) return false;
  bool flush = true;  // the quiet time passed
  const bool more_follows = next.item.has_value();
  if (next.item) {
    process_chunk_sync(*next.item, buffers_);
    for (auto more = receiver_->try_pop(); more.item; more = receiver_->try_pop())
      process_chunk_sync(*more.item, buffers_);
    flush = false;
    // One pane at the threshold flushes them all: with 8192, panes holding 8192 and 10 bytes are
    // both flushed, while two of 5000 wait.
    for (const auto& [session, text] : buffers_.output) flush = flush || text.size() >= options_.flush_threshold;
    if (!flush && buffers_.pending.empty()) return true;
  } else {
    settle_input(buffers_);
  }
  const auto client = slot_->get();
  // With audit off, output is still dropped whenever a flush is due, which keeps the buffers from
  // growing.
  if (!client) {
    if (flush) buffers_.output.clear();
    return true;
  }
  for (auto& event : buffers_.pending) {
    if (stopping_) return false;
    // A typed line goes whole: a value pasted into it is withheld as the output's are.
    if (auto command = event.payload.find("command"); command != event.payload.end() && command->is_string())
      *command = withhold_vault_values(options_.vault, command->get<std::string>(), false, &stopping_).text;
    if (stopping_) return false;
    post_and_wait(*client, event.session_id, event.event_type, std::move(event.payload));
  }
  if (flush) flush_stdout(*client, buffers_.output, options_.vault, more_follows, &stopping_);
  return !stopping_;
}

std::unique_ptr<Flusher> spawn_flusher(std::shared_ptr<Channel> receiver, std::shared_ptr<ClientSlot> slot,
                                       FlusherOptions options) {
  return std::make_unique<Flusher>(std::move(receiver), std::move(slot), options);
}

}  // namespace tessaly::terminal_audit
