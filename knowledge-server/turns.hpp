#pragma once
// Turns for the routes that read large rows: searches, document lists and
// reads of one document.
// Each holds what it reads and answers while it works, megabytes for each
// row of a large document (a title may be a whole heading line), so four of
// them side by side would hold four times that: past kReadsAtOnce the others
// wait their turn.

#include <chrono>
#include <cstddef>
#include <optional>
#include <semaphore>
#include <utility>

namespace thinkrel::knowledge {

inline constexpr std::ptrdiff_t kReadsAtOnce = 2;

class Turns {
 public:
  // A turn, given back when it ends.
  class Turn {
   public:
    explicit Turn(std::counting_semaphore<kReadsAtOnce>& turns) : turns_(&turns) {}
    Turn(Turn&& other) noexcept : turns_(std::exchange(other.turns_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_) turns_->release();
    }

   private:
    std::counting_semaphore<kReadsAtOnce>* turns_;
  };

  // A turn within `wait` on the steady clock (how long the caller waits, not
  // work that a read does); none when every one stayed taken.
  std::optional<Turn> take(std::chrono::milliseconds wait) {
    if (!turns_.try_acquire_for(wait)) return std::nullopt;
    return std::optional<Turn>(std::in_place, turns_);
  }

 private:
  std::counting_semaphore<kReadsAtOnce> turns_{kReadsAtOnce};
};

}  // namespace thinkrel::knowledge
