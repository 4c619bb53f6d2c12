#include "core/net/client_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace core::net::detail {
namespace {

constexpr auto idle_lifetime = std::chrono::seconds(30);

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;
};

// Workers share the pool's ownership, so a worker still busy while the
// process exits never touches a destroyed pool.
void work(const std::shared_ptr<Pool>& pool) {
  std::unique_lock lock(pool->mutex);
  for (;;) {
    ++pool->idle;
    bool has_job = pool->wake.wait_for(lock, idle_lifetime, [&] { return !pool->jobs.empty(); });
    --pool->idle;
    if (!has_job) return;
    auto job = std::move(pool->jobs.front());
    pool->jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace

Status run_off_thread(std::function<void()> job) {
  static const auto pool = std::make_shared<Pool>();
  std::lock_guard lock(pool->mutex);
  pool->jobs.push_back(std::move(job));
  // Idle workers that have not yet picked up earlier jobs are spoken for.
  if (pool->jobs.size() <= pool->idle) {
    pool->wake.notify_one();
    return {};
  }
  try {
    std::thread([p = pool] { work(p); }).detach();
  } catch (const std::system_error& e) {
    pool->jobs.pop_back();
    return fail(std::string("start client thread: ") + e.what());
  }
  return {};
}

}  // namespace core::net::detail
