#pragma once
// The slot of the running stream relay. A new relay is started before the
// old one is aborted; the lock is held only for the swap, the old relay
// stops outside it.

#include <memory>
#include <mutex>

#include "canvas/hub_link/stream_relay.hpp"

namespace tessaly::hub {

class WsRelayState {
 public:
  // Keeps `next` (or nothing) and aborts the relay held before. Once closed,
  // `next` is aborted at once instead.
  void replace(std::unique_ptr<StreamRelay> next) {
    {
      std::lock_guard lock(mutex_);
      if (!closed_) relay_.swap(next);
    }
    next.reset();
  }
  void close() {
    std::unique_ptr<StreamRelay> last;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      last.swap(relay_);
    }
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return relay_ != nullptr;
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<StreamRelay> relay_;
  bool closed_ = false;
};

}  // namespace tessaly::hub
