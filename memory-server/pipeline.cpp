/*
 * Runs pending captures through process_pending on one thread, which sleeps until wake sets a flag
 * and then works in batches until one comes back short or fails.
 */
#include "memory-server/pipeline.hpp"

#include "core/base/log.hpp"
#include "memory-server/captures.hpp"

namespace neurovel {

namespace {
constexpr std::size_t kBatch = 100;

const core::log::Logger& pipeline_log() {
  static const core::log::Logger log("neurovel-server");
  return log;
}
}  // namespace

// thread_ is declared last, so the state run() uses exists before the thread starts.
Pipeline::Pipeline(Database& db, std::function<void(const core::json::Json&)> made)
    : db_(db), made_(std::move(made)), thread_([this] { run(); }) {}

Pipeline::~Pipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_one();
  thread_.join();
}

void Pipeline::wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  woken_.notify_one();
}

void Pipeline::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    woken_.wait(lock, [&] { return pending_ || stopping_; });
    if (stopping_) return;
    // Cleared before the batches, so a wake that comes while they run unlocked is kept for another
    // round.
    pending_ = false;
    lock.unlock();
    while (true) {
      auto batch = db_.run([](Connection& c) { return process_pending(c, kBatch); });
      if (!batch) {
        if (auto held = failures_.admit())
          pipeline_log().warn("[pipeline] {}{}", batch.error().message, core::log::Throttle::held_text(*held));
        break;
      }
      for (const auto& record : *batch) made_(record);
      if (batch->size() < kBatch) break;
    }
    lock.lock();
  }
}

}  // namespace neurovel
