#include "core/companion/workers.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace core::companion {

struct Workers::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::vector<std::thread> threads;

  void run() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      try {
        task();
      } catch (...) {
        // A task answers its own failures; one that throws must not end the pool.
      }
    }
  }
};

Workers::Workers(std::size_t threads) : impl_(std::make_unique<Impl>()) {
  if (threads == 0) threads = 1;
  for (std::size_t i = 0; i < threads; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->run(); });
}

Workers::~Workers() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (auto& t : impl_->threads) t.join();
}

void Workers::post(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

core::net::Handler offload(Workers& workers, core::net::SyncHandler handler) {
  auto shared = std::make_shared<const core::net::SyncHandler>(std::move(handler));
  return [&workers, shared](core::net::Request req, core::net::Responder respond) {
    workers.post([shared, req = std::move(req), respond]() mutable {
      try {
        respond((*shared)(req));
      } catch (...) {
        respond(core::net::Response::empty(500));
      }
    });
  };
}

}  // namespace core::companion
