#pragma once
// Waiting for a condition with a bound that suits a loaded machine.

#include <chrono>
#include <functional>
#include <thread>

namespace core::testing {

// Polls `ready` until it holds or 15 s have passed.
inline bool eventually(const std::function<bool()>& ready) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(25)))
    if (ready()) return true;
  return ready();
}

}  // namespace core::testing
