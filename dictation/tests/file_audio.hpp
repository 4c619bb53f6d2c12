#pragma once
// For recordings on ALSA's file device: its speech files as samples, and
// a clock. ALSA's null device keeps no time, so such a recording is timed by
// the audio itself: the samples kept so far, at 16 per millisecond.

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/clock.hpp"
#include "dictation/app_state.hpp"

namespace murmelle {

// Raw 32-bit float samples, as sox writes them.
inline std::vector<float> floats_of(const std::string& raw) {
  std::vector<float> out(raw.size() / sizeof(float));
  std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
  return out;
}

class SamplesClock final : public core::Clock {
 public:
  explicit SamplesClock(std::shared_ptr<Locked<std::vector<float>>> samples) : samples_(std::move(samples)) {}
  std::int64_t now_ms() const override {
    std::lock_guard lock(samples_->mutex);
    return static_cast<std::int64_t>(samples_->value.size() / 16);
  }

 private:
  std::shared_ptr<Locked<std::vector<float>>> samples_;
};

}  // namespace murmelle
