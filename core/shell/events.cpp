#include "core/shell/events.hpp"

namespace core::shell {

void RecordingEmitter::emit(std::string_view event, const json::Json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::nullopt, std::string(event), payload});
}

void RecordingEmitter::emit_to(std::string_view window, std::string_view event, const json::Json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(window), std::string(event), payload});
}

std::vector<RecordingEmitter::Emitted> RecordingEmitter::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

}  // namespace core::shell
