#pragma once
// Where work runs: the main thread's loop, or the task pool beside it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace core::shell {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> work) = 0;
};

// The main thread's loop when no toolkit loop runs it (headless): work posted
// from any thread runs one item at a time on the thread that called run().
class MainLoop final : public Executor {
 public:
  void post(std::function<void()> work) override;
  // Runs posted work until quit(); work posted before quit() still runs.
  void run();
  void quit();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

// A fixed set of worker threads for commands that run as tasks.
class TaskPool final : public Executor {
 public:
  explicit TaskPool(std::size_t threads);
  ~TaskPool() override;  // finishes posted work, then joins
  void post(std::function<void()> work) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace core::shell
