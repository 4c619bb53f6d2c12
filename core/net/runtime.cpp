#include "core/net/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <time.h>

#include <algorithm>
#include <chrono>

#include "core/net/linger.hpp"
#include "core/net/runtime_impl.hpp"
#include "core/net/scheduling.hpp"

namespace core::net {
namespace {

// The processor time the calling thread has used.
std::chrono::nanoseconds thread_cpu_time() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// After running handlers, a thread looks for more as long as its Linger
// says, yielding between its looks (so that threads with work, such as a
// store's writer, get the processor first), then sleeps. Its idle time is
// from the end of its latest work to the wake-up, which is the sleep's
// length less the processor time of the handler that ended it.
void serve(boost::asio::io_context& io, std::chrono::microseconds longest) {
  using Clock = std::chrono::steady_clock;
  if (longest <= std::chrono::microseconds::zero()) {
    io.run();
    return;
  }
  Linger linger(longest);
  for (auto last = Clock::now();;) {
    const auto cpu_before = thread_cpu_time();
    if (io.run_one() == 0) return;
    const auto now = Clock::now();
    linger.slept(std::chrono::duration_cast<std::chrono::microseconds>(now - last - (thread_cpu_time() - cpu_before)));
    last = now;
    while (!io.stopped() && Clock::now() - last < linger.look()) {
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
