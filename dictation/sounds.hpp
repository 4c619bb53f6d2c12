#pragma once
// The two feedback sounds, WAV files made once and kept in memory: 16-bit
// mono at 44 100 per second, peaking at half of full scale.

#include <cstdint>
#include <vector>

namespace murmelle {

// 120 ms of about 880 Hz: 10 628 bytes.
const std::vector<std::uint8_t>& start_sound();
// 80 ms of about 660 Hz, then 80 ms of about 440 Hz: 14 156 bytes.
const std::vector<std::uint8_t>& stop_sound();

// Plays the sound on the default output from a detached thread of its own
// and returns at once; a failure to play it ends that thread silently.
void play_feedback_sound(const std::vector<std::uint8_t>& wav);

}  // namespace murmelle
