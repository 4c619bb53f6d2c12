#include "core/os/global_input/fake/scripted_listener.hpp"

namespace core::os::global_input {

Status ScriptedListener::listen(const Callback& callback) {
  for (const auto& event : events_) callback(event);
  if (failure_) return std::unexpected(Error{*failure_});
  return {};
}

}  // namespace core::os::global_input
