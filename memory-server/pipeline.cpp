#include "memory-server/pipeline.hpp"

#include <cstdio>

#include "memory-server/captures.hpp"

namespace neurovel {

namespace {
constexpr std::size_t kBatch = 100;
}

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
    pending_ = false;
    lock.unlock();
    while (true) {
      auto batch = db_.run([](Connection& c) { return process_pending(c, kBatch); });
      if (!batch) {
        std::fprintf(stderr, "[neurovel-server] pipeline: %s\n", batch.error().message.c_str());
        break;
      }
      for (const auto& record : *batch) made_(record);
      if (batch->size() < kBatch) break;
    }
    lock.lock();
  }
}

}  // namespace neurovel
