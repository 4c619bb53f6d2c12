#pragma once
// Lets a few /stream clients write at once and queues the others, first come
// first served. The I/O threads serve requests and the stream's writes from
// one queue: with a thousand clients writing their batches together, each
// step of a request waited behind a thousand writes; behind a few it barely
// waits, and the stream takes what the threads have left (a client that
// waits longer takes a larger batch, or loses the oldest messages).

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace pellmoor::server {

class StreamGate : public std::enable_shared_from_this<StreamGate> {
 public:
  // A slot, given back once: by release(), or when the last copy goes.
  class Pass {
   public:
    explicit Pass(std::shared_ptr<StreamGate> gate) : gate_(std::move(gate)) {}
    ~Pass() { release(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    void release() {
      if (held_.exchange(false)) gate_->leave();
    }

   private:
    std::shared_ptr<StreamGate> gate_;
    std::atomic<bool> held_{true};
  };
  using Go = std::function<void(std::shared_ptr<Pass>)>;

  static std::shared_ptr<StreamGate> create(std::size_t slots) {
    return std::shared_ptr<StreamGate>(new StreamGate(slots));
  }

  // Calls `go` with a pass: at once, on this thread, when a slot is free;
  // else on the thread that frees one, unless `owner` is gone by then.
  // `go` must be quick (it typically posts work).
  void enter(std::weak_ptr<const void> owner, Go go);

 private:
  explicit StreamGate(std::size_t slots) : free_(slots) {}
  void leave();

  struct Waiter {
    std::weak_ptr<const void> owner;
    Go go;
  };
  std::mutex mutex_;
  std::size_t free_;
  std::deque<Waiter> waiting_;
};

}  // namespace pellmoor::server
