#include "core/net/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>

#include "core/net/runtime_impl.hpp"
#include "core/net/scheduling.hpp"

namespace core::net {
namespace {

// After running handlers, a thread looks for more for `linger` before it
// sleeps, yielding between its looks (so that threads with work, such as a
// store's writer, get the processor first).
void serve(boost::asio::io_context& io, std::chrono::microseconds linger) {
  using Clock = std::chrono::steady_clock;
  while (io.run_one() > 0) {
    for (auto last = Clock::now(); !io.stopped() && Clock::now() - last < linger;) {
      if (io.poll() > 0) {
        last = Clock::now();
      } else {
        std::this_thread::yield();
      }
    }
  }
}

}  // namespace

Runtime::Runtime(unsigned threads, std::chrono::microseconds linger, Waking waking)
    : impl_(std::make_unique<Impl>()), threads_(threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads) {
  for (unsigned i = 0; i < threads_; ++i) {
    auto& loop = *impl_->loops.emplace_back(std::make_unique<Impl::Loop>());
    loop.work.emplace(loop.io.get_executor());
  }
  for (auto& loop : impl_->loops)
    loop->thread = std::thread([io = &loop->io, linger, waking] {
      // Failing, it is only scheduled as by default.
      if (waking == Waking::behind_waker) (void)run_behind_waker();
      // A handler that throws must not end the thread: keep running.
      while (true) {
        try {
          serve(*io, linger);
          return;
        } catch (...) {
        }
      }
    });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(impl_->hooks_mutex);
    hooks.swap(impl_->stop_hooks);
  }
  for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) (*hook)();
  for (auto& loop : impl_->loops) {
    loop->work.reset();
    loop->io.stop();
  }
  for (auto& loop : impl_->loops)
    if (loop->thread.joinable()) loop->thread.join();
}

void Runtime::at_stop(std::function<void()> hook) {
  std::lock_guard lock(impl_->hooks_mutex);
  impl_->stop_hooks.push_back(std::move(hook));
}

void Runtime::post(std::function<void()> task) { boost::asio::post(impl_->next(), std::move(task)); }

void Runtime::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<boost::asio::steady_timer>(impl_->next(), delay);
  timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
    if (!ec) task();
  });
}

}  // namespace core::net
