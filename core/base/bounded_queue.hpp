#pragma once
// A bounded queue between many senders and one receiver. A sender never
// waits: when the queue is full or closed, what it offers is refused. The
// receiver waits for the next item at most a given time and sees the queue
// closed once it is closed and emptied.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace core {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when the queue is full or closed; the item is then dropped.
  bool try_push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // Items already queued can still be taken; no new ones are accepted.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  struct Popped {
    std::optional<T> item;  // empty on a time-out or when closed
    bool closed = false;    // closed and nothing left
  };

  // The oldest item, waiting for one at most `timeout`.
  Popped pop_for(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return closed_ || !items_.empty(); });
    return take(lock);
  }

  // The oldest item if one is queued now.
  Popped try_pop() {
    std::unique_lock lock(mutex_);
    return take(lock);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  Popped take(std::unique_lock<std::mutex>&) {
    if (items_.empty()) return {std::nullopt, closed_};
    Popped popped{std::move(items_.front()), false};
    items_.pop_front();
    return popped;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace core
