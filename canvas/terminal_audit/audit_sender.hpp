#pragma once
// The terminals' side of the audit: every block of bytes typed into or
// printed by a pane is offered to one bounded queue and the pane goes on at
// once. The flusher on the other end turns the chunks into audit events; the
// client slot says whether there is a hub to post them to.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/bounded_queue.hpp"
#include "core/base/clock.hpp"
#include "core/proc/input_echo.hpp"

namespace tessaly::terminal_audit {

inline constexpr std::uint8_t kInput = 0;
inline constexpr std::uint8_t kOutput = 1;
inline constexpr std::size_t kChannelCapacity = 2048;

struct Chunk {
  std::string session;  // the pane id
  std::string data;     // never empty
  std::uint64_t timestamp = 0;  // Unix milliseconds of the push
  std::uint8_t direction = kInput;  // anything but kOutput is input
  // Typed input: how the terminal was showing what is typed when it was
  // written. What is not shown, the flusher records as typed, never what.
  core::proc::InputEcho echo = core::proc::InputEcho::terminal;
};

class AuditClient;

// Filled at most once, at start-up, and never emptied: while it is empty,
// audit is off and nothing leaves the canvas.
struct ClientSlot {
  std::shared_ptr<const AuditClient> get() const {
    std::lock_guard lock(mutex);
    return client;
  }
  void set(std::shared_ptr<const AuditClient> c) {
    std::lock_guard lock(mutex);
    client = std::move(c);
  }

  mutable std::mutex mutex;
  std::shared_ptr<const AuditClient> client;
};

using Channel = core::BoundedQueue<Chunk>;

// Cheap to copy; the channel closes when the last copy is gone, which ends
// the flusher.
class AuditSender {
 public:
  // Never waits: an empty block is ignored, and a full channel drops it.
  void push(std::string_view session, std::uint8_t direction, std::string_view data,
            core::proc::InputEcho echo = core::proc::InputEcho::terminal) const;

  const std::shared_ptr<ClientSlot>& client_slot() const { return slot_; }

 private:
  friend struct AuditState;
  struct Link {
    std::shared_ptr<Channel> channel;
    const core::Clock* clock;
    ~Link() { channel->close(); }
  };
  AuditSender(std::shared_ptr<Link> link, std::shared_ptr<ClientSlot> slot)
      : link_(std::move(link)), slot_(std::move(slot)) {}

  std::shared_ptr<Link> link_;
  std::shared_ptr<ClientSlot> slot_;
};

// The application's audit record. The receiving end and the slot go to the
// flusher; the sender stays here and is cloned into every pane.
struct AuditState {
  AuditSender sender;

  struct Made;
  static Made make(const core::Clock& clock = core::SystemClock::instance(),
                   std::size_t capacity = kChannelCapacity);
};

struct AuditState::Made {
  AuditState state;
  std::shared_ptr<Channel> receiver;
  std::shared_ptr<ClientSlot> slot;
};

}  // namespace tessaly::terminal_audit
