#pragma once
// The thread that owns the install state: every change happens in a task of
// this loop, and work done elsewhere hands its end back through post().

#include <chrono>
#include <functional>

namespace belmorix_installer {

class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Runs `task` on the loop's thread soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the loop's thread once `delay` has passed; the loop keeps
  // serving other tasks (and the window keeps drawing) meanwhile.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace belmorix_installer
