#pragma once
// A microphone for ALSA's file device (file_pcm.hpp): the capture file is a
// pipe that a thread of the caller's own fills with `samples` (16 kHz mono
// float, looped), a block of 50 ms every 50 ms. The null device under the
// file device keeps no time, so a plain capture file is taken whole at once
// and silence follows it; through this pipe a recording takes audio at the
// pace it is spoken, for as long as it runs. Blocks that no recording takes
// are dropped, as a microphone's are: the pipe holds one at most.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace core::os::audio {

class LiveMicrophone {
 public:
  static constexpr std::size_t kBlockFrames = 800;
  static constexpr std::chrono::milliseconds kBlockTime{50};

  // Creates the pipe at `fifo`, which must not exist.
  LiveMicrophone(std::filesystem::path fifo, std::vector<float> samples)
      : path_(std::move(fifo)), samples_(std::move(samples)) {
    if (samples_.empty() || ::mkfifo(path_.c_str(), 0600) != 0) return;
    // Held open for reading too: a recording's open never waits for a
    // writer, and a block written while none reads is refused (EAGAIN)
    // rather than raising SIGPIPE.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    (void)::fcntl(fd_, F_SETPIPE_SZ, 4096);
    thread_ = std::thread([this] { speak(); });
  }
  ~LiveMicrophone() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  LiveMicrophone(const LiveMicrophone&) = delete;
  LiveMicrophone& operator=(const LiveMicrophone&) = delete;

  // False when the pipe could not be made.
  bool started() const { return thread_.joinable(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  void speak() {
    std::vector<float> block(kBlockFrames);
    std::size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
      for (float& sample : block) {
        sample = samples_[at];
        at = (at + 1) % samples_.size();
      }
      (void)!::write(fd_, block.data(), block.size() * sizeof(float));
      next += kBlockTime;
      wake_.wait_until(lock, next, [this] { return stop_; });
    }
  }

  std::filesystem::path path_;
  std::vector<float> samples_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace core::os::audio
