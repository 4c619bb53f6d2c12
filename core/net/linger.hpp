#pragma once
// How long an I/O thread that has just worked looks for more before it
// sleeps. Looking saves the wake-up of a sleeping thread (on a virtual
// machine, longer than serving a request) when the next request comes
// within the look, and costs processor time for nothing when it comes
// later: a client that waits on a slow wake-up of its own, on a quiet
// machine, paid 300 us of looking a request and was served no sooner. So
// the look adapts, as a halt-polling processor's does: after a sleep that a
// look of the longest length would have spared, the look doubles (from an
// eighth of the longest when there was none); after a longer one it halves,
// and below an eighth it stops until requests come closer again.

#include <chrono>

namespace core::net {

class Linger {
 public:
  using Micros = std::chrono::microseconds;

  // Starts at `longest`; zero never looks.
  explicit Linger(Micros longest) : longest_(longest), look_(longest) {}

  // How long to look now.
  Micros look() const { return look_; }
  // The look ran out and the thread slept until work came, `idle` after the
  // work before it (the look included).
  void slept(Micros idle);

 private:
  Micros longest_;
  Micros look_;
};

}  // namespace core::net
