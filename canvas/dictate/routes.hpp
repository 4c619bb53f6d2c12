#pragma once
// The dictation endpoint's routes: GET /health for anyone, POST /dictate
// behind the canvas's bearer token (which also guards every unknown path),
// all inside the permissive CORS layer.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/hub_link/hub_state.hpp"
#include "core/net/router.hpp"
#include "core/shell/events.hpp"

namespace tessaly::dictate {

// Read-only once built, shared by every request.
struct RouterState {
  // Where the dictated text goes: the interface event "murmelle:inject".
  std::shared_ptr<core::shell::EventEmitter> events;
  // The hub link, for the "tessaly.dictate.received" count; may be empty.
  std::shared_ptr<const hub::HubState> hub;
  std::string token;
};

std::shared_ptr<const core::net::Router> build_router(RouterState state);

// Runs of characters that are not Unicode white space.
std::size_t word_count(std::string_view utf8);

}  // namespace tessaly::dictate
