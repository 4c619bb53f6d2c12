/*
 * Carries events to whichever emitter is in place: one that drops them, one that forwards them to
 * a target set later, or one that records them. The relay and the recorder each guard their state
 * with a mutex, so threads may emit at the same time.
 */
#include "core/shell/events.hpp"

#include "core/base/base64.hpp"

namespace core::shell {
namespace {

class NoEvents final : public EventEmitter {
 public:
  void emit(std::string_view, const json::OrderedJson&) override {}
  void emit_to(std::string_view, std::string_view, const json::OrderedJson&) override {}
};

}  // namespace

// One shared instance serves every caller; it has no state, so sharing it needs no lock.
EventEmitter& no_events() {
  static NoEvents nowhere;
  return nowhere;
}

void EventEmitter::emit_bytes(std::string_view event, std::string_view bytes) { emit(event, base64::encode(bytes)); }

// The lock is held through the emit, so set_target(nullptr) returns only
// once no emit reaches the old target any more.
void EventRelay::set_target(EventEmitter* target) {
  std::lock_guard lock(mutex_);
  target_ = target;
}

void EventRelay::emit(std::string_view event, const json::OrderedJson& payload) {
  // The mutex is not recursive and stays held during the call, so a target must not call back into
  // this relay.
  std::lock_guard lock(mutex_);
  if (target_) target_->emit(event, payload);
}

void EventRelay::emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) {
  std::lock_guard lock(mutex_);
  if (target_) target_->emit_to(window, event, payload);
}

// Forwarded as bytes, since the inherited version would encode them first and the target's own
// emit_bytes would never see them.
void EventRelay::emit_bytes(std::string_view event, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (target_) target_->emit_bytes(event, bytes);
}

void RecordingEmitter::emit(std::string_view event, const json::OrderedJson& payload) {
  std::lock_guard lock(mutex_);
  // The Json copy sorts its keys, so the text is kept beside it: a payload given as b, then a,
  // keeps that order only in texts_. Both lists grow under one lock, so equal indexes mean the
  // same emit.
  emitted_.push_back({std::nullopt, std::string(event), json::Json(payload)});
  texts_.push_back(json::compact(payload));
}

void RecordingEmitter::emit_to(std::string_view window, std::string_view event, const json::OrderedJson& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(window), std::string(event), json::Json(payload)});
  texts_.push_back(json::compact(payload));
}

std::vector<RecordingEmitter::Emitted> RecordingEmitter::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<std::string> RecordingEmitter::payload_texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

}  // namespace core::shell
