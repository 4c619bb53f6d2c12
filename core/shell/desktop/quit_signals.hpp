#pragma once
// SIGINT and SIGTERM as a request to quit: the handler only writes a byte to
// a pipe; a thread of its own turns that into the callback, which is told
// which of the two came.

#include <functional>
#include <thread>

namespace core::shell {

class QuitSignals {
 public:
  explicit QuitSignals(std::function<void(int signal)> on_signal);
  ~QuitSignals();  // puts the previous handlers back
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void(int)> on_signal_;
  std::thread thread_;
};

}  // namespace core::shell
