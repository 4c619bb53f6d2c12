#pragma once
// When the bridge's commands may run. Held ones wait until the application's
// setup is done (it connects what their answers and side effects reach);
// once the application ends they are refused, and the end waits, briefly,
// for the answers still being written.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core::shell {

class CommandGate {
 public:
  // Held: nothing runs until open().
  explicit CommandGate(bool held);

  // Runs `start` now when open, on open() when held, and calls `refuse`
  // with the reason instead once closed; either on the calling thread.
  // False when the command has to wait.
  bool admit(std::function<void()> start, std::function<void(const std::string&)> refuse);
  // Starts the held commands in arrival order; later ones start at once.
  void open();
  // Refuses the held commands and every later one with `why`, then waits
  // until every answer under way is out or `budget` has passed. False when
  // the budget ran out first.
  bool close(const std::string& why, std::chrono::milliseconds budget);

  // Kept by a command from its arrival until its answer is written (or its
  // connection gone): close() waits for every one to be let go.
  std::shared_ptr<const void> under_way();

 private:
  struct Held {
    std::function<void()> start;
    std::function<void(const std::string&)> refuse;
  };
  struct Count {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t open = 0;
  };
  enum class Phase { held, open, closed };

  std::mutex mutex_;
  Phase phase_;
  std::string why_;  // once closed
  std::vector<Held> held_;
  std::shared_ptr<Count> under_way_ = std::make_shared<Count>();
};

}  // namespace core::shell
