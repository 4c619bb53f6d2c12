/*
 * Turns SIGINT and SIGTERM into calls of the callback on a separate thread. The signal handler
 * writes one byte to a process-wide pipe, and the thread blocks reading it; a third byte value
 * tells the thread to end.
 */
#include "core/shell/desktop/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace core::shell {
namespace {

// One process, one set of handlers: the pipe is process-wide.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous_int, g_previous_term;

constexpr char kInterrupt = 'i';
constexpr char kTerminate = 't';
constexpr char kStop = 'x';

void on_quit_signal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const char c = signal == SIGTERM ? kTerminate : kInterrupt;
  [[maybe_unused]] auto n = ::write(g_pipe[1], &c, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  // Without a pipe no thread starts and no handler is installed; the destructor recognises this by
  // the unjoinable thread.
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] {
    char c = 0;
    for (;;) {
      ssize_t n = ::read(g_pipe[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == kStop) return;
      on_signal_(c == kTerminate ? SIGTERM : SIGINT);
    }
  });
  struct sigaction action {};
  action.sa_handler = &on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &g_previous_int);
  ::sigaction(SIGTERM, &action, &g_previous_term);
}

QuitSignals::~QuitSignals() {
  if (!thread_.joinable()) return;
  ::sigaction(SIGINT, &g_previous_int, nullptr);
  ::sigaction(SIGTERM, &g_previous_term, nullptr);
  // Sent after the old handlers are back; the pipe closes only once the thread has stopped reading
  // it.
  [[maybe_unused]] auto n = ::write(g_pipe[1], &kStop, 1);
  thread_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace core::shell
