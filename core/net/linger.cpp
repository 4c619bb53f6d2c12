/*
 * Adapts the look after each sleep: from 80 us, long sleeps give 40, 20, 10, then zero.
 */
#include "core/net/linger.hpp"

#include <algorithm>

namespace core::net {

void Linger::slept(Micros idle) {
  const Micros least = longest_ / 8;
  if (idle <= longest_) {
    look_ = std::min(longest_, std::max(least, look_ * 2));
  } else {
    look_ = look_ / 2 < least ? Micros::zero() : look_ / 2;
  }
}

}  // namespace core::net
