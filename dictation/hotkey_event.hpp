#pragma once
// What the hotkey listener tells the event loop, and the channel between
// them: room for 32 events; the listener never waits on it, so an event
// that finds it full is dropped.

#include <cstddef>

#include "core/base/bounded_queue.hpp"

namespace murmelle {

enum class HotkeyEvent { Start = 0, Stop = 1, Toggle = 2 };

inline constexpr std::size_t kHotkeyChannelCapacity = 32;
using HotkeyChannel = core::BoundedQueue<HotkeyEvent>;

}  // namespace murmelle
