#pragma once
// A multi-subscriber channel that never blocks its senders. Each subscriber
// reads every message sent after it subscribed, at its own pace. The channel
// keeps only what some subscriber has still to read, and never more than
// `capacity` messages nor (with a size function) more than `max_bytes`
// beyond its newest message: a subscriber that falls further behind loses the
// oldest and is told how many.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace core {

template <class T>
class Broadcast {
  struct Shared;

 public:
  struct Lagged {
    std::uint64_t missed;
  };
  struct Empty {};
  using Received = std::variant<Empty, T, Lagged>;

  class Subscription {
   public:
    // The next message, the count of messages lost to lag, or Empty when caught up.
    Received try_recv() {
      std::lock_guard lock(shared_->mutex);
      const std::uint64_t oldest = shared_->oldest();
      if (cursor_ < oldest) {
        Lagged lagged{oldest - cursor_};
        cursor_ = oldest;
        return lagged;
      }
      if (cursor_ == shared_->next_seq) return Empty{};
      Received message = shared_->ring[cursor_ - oldest];
      shared_->move(cursor_, cursor_ + 1);
      ++cursor_;
      return message;
    }

    // Every message ready now, oldest first, as many as `max_count` allows
    // and (with a size function) `max_bytes`, though always one when one is
    // ready; `missed` counts the messages lost to lag before them. One lock
    // for the lot, however many subscribers contend for it.
    struct Batch {
      std::vector<T> messages;
      std::uint64_t missed = 0;
    };
    Batch try_recv_all(std::size_t max_count, std::size_t max_bytes = 0) {
      Batch batch;
      std::lock_guard lock(shared_->mutex);
      const std::uint64_t oldest = shared_->oldest();
      if (cursor_ < oldest) {
        batch.missed = oldest - cursor_;
        cursor_ = oldest;
      }
      const std::uint64_t start = cursor_;
      std::size_t bytes = 0;
      while (cursor_ < shared_->next_seq && batch.messages.size() < max_count) {
        const T& message = shared_->ring[cursor_ - oldest];
        if (shared_->size_of) bytes += shared_->size_of(message);
        if (shared_->size_of && bytes > max_bytes && !batch.messages.empty()) break;
        batch.messages.push_back(message);
        ++cursor_;
      }
      if (cursor_ != start) shared_->move(start, cursor_);
      return batch;
    }

    // Calls `ready` once when a message can be received: at once (on this
    // thread) if one already can, else on the thread of the next `send`.
    // `ready` must be quick; it typically posts work to an executor.
    void notify_when_ready(std::function<void()> ready) {
      {
        std::lock_guard lock(shared_->mutex);
        if (cursor_ == shared_->next_seq) {
          waiter_ = std::move(ready);
          return;
        }
      }
      ready();
    }

    ~Subscription() {
      std::lock_guard lock(shared_->mutex);
      std::erase(shared_->subscribers, this);
      shared_->count.store(shared_->subscribers.size(), std::memory_order_relaxed);
      shared_->leave(cursor_);
      shared_->release_read();
    }

   private:
    friend class Broadcast;
    Subscription(std::shared_ptr<Shared> shared, std::uint64_t cursor) : shared_(std::move(shared)), cursor_(cursor) {}
    std::shared_ptr<Shared> shared_;
    std::uint64_t cursor_;  // guarded by shared_->mutex
    std::function<void()> waiter_;  // guarded by shared_->mutex
  };

  explicit Broadcast(std::size_t capacity, std::function<std::size_t(const T&)> size_of = {},
                     std::size_t max_bytes = 0)
      : shared_(std::make_shared<Shared>()) {
    shared_->capacity = capacity;
    shared_->size_of = std::move(size_of);
    shared_->max_bytes = max_bytes;
  }

  // Hands the message to every current subscriber; dropped when there is none.
  void send(T message) {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->subscribers.empty()) return;
      shared_->push(std::move(message));
      for (Subscription* s : shared_->subscribers)
        if (s->waiter_) wake.push_back(std::exchange(s->waiter_, nullptr));
    }
    for (auto& w : wake) w();
  }

  std::unique_ptr<Subscription> subscribe() {
    std::lock_guard lock(shared_->mutex);
    auto s = std::unique_ptr<Subscription>(new Subscription(shared_, shared_->next_seq));
    shared_->subscribers.push_back(s.get());
    shared_->count.store(shared_->subscribers.size(), std::memory_order_relaxed);
    shared_->arrive(shared_->next_seq);
    return s;
  }

  // Without the lock: senders ask it for every message, and each
  // subscriber as it paces itself.
  std::size_t subscriber_count() const { return shared_->count.load(std::memory_order_relaxed); }

  // How many messages the channel keeps now: those some subscriber has still to read.
  std::size_t held() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->ring.size();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::size_t capacity = 0;
    std::function<std::size_t(const T&)> size_of;  // none: only the count is capped
    std::size_t max_bytes = 0;
    std::size_t bytes = 0;  // of the messages in `ring`, by size_of
    std::deque<T> ring;
    // For each message in `ring`, the subscribers it is the next one of; a
    // subscriber behind the oldest kept counts at the oldest. So the front
    // goes once its count is zero, without looking at every subscriber.
    std::deque<std::size_t> readers;
    std::size_t caught_up = 0;  // subscribers with nothing to read
    std::uint64_t next_seq = 0;  // sequence number of the next message sent
    std::vector<Subscription*> subscribers;
    std::atomic<std::size_t> count = 0;  // subscribers.size(), for readers without the lock

    std::uint64_t oldest() const { return next_seq - ring.size(); }

    std::size_t& count_at(std::uint64_t cursor) {
      const std::uint64_t at = std::max(cursor, oldest());
      return at == next_seq ? caught_up : readers[at - oldest()];
    }
    void arrive(std::uint64_t cursor) { ++count_at(cursor); }
    void leave(std::uint64_t cursor) { --count_at(cursor); }
    // A subscriber read from `from` up to `to`.
    void move(std::uint64_t from, std::uint64_t to) {
      leave(from);
      arrive(to);
      release_read();
    }

    void push(T message) {
      if (size_of) bytes += size_of(message);
      ring.push_back(std::move(message));
      readers.push_back(std::exchange(caught_up, 0));
      ++next_seq;
      while (ring.size() > capacity || (size_of && ring.size() > 1 && bytes > max_bytes)) {
        // Those who had it next lose it and wait for the next one.
        const std::size_t lost = readers.front();
        pop();
        (ring.empty() ? caught_up : readers.front()) += lost;
      }
    }

    void pop() {
      if (size_of) bytes -= size_of(ring.front());
      ring.pop_front();
      readers.pop_front();
    }

    // Drops the messages that every subscriber has read (all, when none is left).
    void release_read() {
      while (!ring.empty() && readers.front() == 0) pop();
    }
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace core
