/*
 * Hands work to other threads, either through a locked queue drained by the thread inside run() or
 * through a Boost.Asio thread pool.
 */
#include "core/shell/executor.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace core::shell {

void MainLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void MainLoop::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      // Past the wait, an empty queue means quit_ is set. If two items are queued when quit() is
      // called, both run before the loop returns here.
      if (queue_.empty()) {
        quit_ = false;  // a later run() starts afresh
        return;
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so the work may itself call post() or quit().
    work();
  }
}

void MainLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  ready_.notify_one();
}

struct TaskPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}
  boost::asio::thread_pool pool;
};

TaskPool::TaskPool(std::size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

TaskPool::~TaskPool() { impl_->pool.join(); }

void TaskPool::post(std::function<void()> work) { boost::asio::post(impl_->pool, std::move(work)); }

}  // namespace core::shell
