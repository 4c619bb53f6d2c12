#include "hub/server/filter_options.hpp"

namespace pellmoor::server {

bool FilterLists::add(const std::string& source_app, const std::string& session_id,
                      const std::string& hook_event_type) {
  bool changed = false;
  if (!source_app.empty()) changed |= source_apps.insert(source_app).second;
  if (!hook_event_type.empty()) changed |= hook_event_types.insert(hook_event_type).second;
  if (session_id.empty()) return changed;
  auto [at, added] = session_ids.insert(session_id);
  if (!added) return changed;
  // Only the first ones in order are ever shown; a later one can only push
  // the last out, since deletes make the lists be read again.
  if (session_ids.size() <= kFilterSessionLimit) return true;
  const bool pushed_out_itself = std::next(at) == session_ids.end();
  session_ids.erase(std::prev(session_ids.end()));
  return changed || !pushed_out_itself;
}

core::json::Json FilterLists::to_json() const {
  return {{"source_apps", source_apps}, {"session_ids", session_ids}, {"hook_event_types", hook_event_types}};
}

std::optional<std::int64_t> FilterOptions::data_version() {
  if (!watch_) return std::nullopt;
  auto version = watch_->first_row_cached(core::sqlite::only_int64, "PRAGMA data_version");
  // A counter that cannot be read counts as a change.
  return version && *version ? **version : -1;
}

void FilterOptions::watch(core::sqlite::Database db) {
  std::lock_guard lock(mutex_);
  watch_.emplace(std::move(db));
  writer_version_ = data_version();
}

void FilterOptions::own_change_begins() {
  std::lock_guard lock(mutex_);
  ++own_changes_;
}

// While no lists are held or being read, nothing can go stale: the next
// get() reads the lists afresh and takes the counter then. So a store whose
// filter options nobody asked for spends no read of the counter a commit.
void FilterOptions::own_change_ended() {
  std::lock_guard lock(mutex_);
  if (--own_changes_ == 0 && (lists_ || reading_ > 0)) writer_version_ = data_version();
}

core::Result<std::string> FilterOptions::get(const Read& read) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto now = own_changes_ > 0 ? writer_version_ : data_version(); now != writer_version_) {
      // Someone else committed since the writer did: the lists may hold
      // texts of deleted events.
      forget_locked();
      writer_version_ = now;
    }
    if (lists_) {
      if (!text_) text_ = core::json::compact(lists_->to_json());
      return *text_;
    }
    ++reading_;
    generation = generation_;
  }
  auto lists = read();
  std::lock_guard lock(mutex_);
  --reading_;
  if (lists) {
    // Events committed after the snapshot was taken may be missing from it.
    for (const auto& app : added_while_reading_.source_apps) lists->add(app, "", "");
    for (const auto& session : added_while_reading_.session_ids) lists->add("", session, "");
    for (const auto& type : added_while_reading_.hook_event_types) lists->add("", "", type);
    if (generation == generation_) lists_ = *lists;
  }
  if (reading_ == 0) added_while_reading_ = {};
  if (!lists) return std::unexpected(lists.error());
  return core::json::compact(lists->to_json());
}

void FilterOptions::add(const std::string& source_app, const std::string& session_id,
                        const std::string& hook_event_type) {
  std::lock_guard lock(mutex_);
  if (lists_ && lists_->add(source_app, session_id, hook_event_type)) text_.reset();
  if (reading_ > 0) added_while_reading_.add(source_app, session_id, hook_event_type);
}

void FilterOptions::forget() {
  std::lock_guard lock(mutex_);
  forget_locked();
}

void FilterOptions::forget_locked() {
  lists_.reset();
  text_.reset();
  ++generation_;
  added_while_reading_ = {};
}

}  // namespace pellmoor::server
