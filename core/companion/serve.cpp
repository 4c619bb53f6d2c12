/*
 * Puts a router behind the bearer check and the JSON answer layer and starts a TLS listener for
 * it. Apart from that, it lets a thread sleep until a termination signal: the signal handler
 * writes one byte to a pipe and the sleeping thread's read returns.
 */
#include "core/companion/serve.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/companion/answers.hpp"

namespace core::companion {

Result<core::net::Listener> serve(core::net::Runtime& runtime, const ServerStart& start, core::net::Router router,
                                  std::string label) {
  router.layer(bearer_except_health(start.token));
  router.layer(json_answers());
  core::net::ListenerOptions options;
  options.address = "0.0.0.0";
  options.port = start.port;
  // The log target and prefix copy the label, so both must be set before it is moved from below.
  options.log_target = label;
  options.log_prefix = "[" + label + "] ";
  options.label = std::move(label);
  return core::net::Listener::start(runtime, std::move(options), start.tls,
                                    std::make_shared<const core::net::Router>(std::move(router)));
}

namespace {

int termination_pipe[2] = {-1, -1};

extern "C" void on_termination(int) {
  const char byte = 1;
  // write() may change errno, and the interrupted code may be about to look at its own value, so
  // it is put back.
  int saved = errno;
  (void)!::write(termination_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void wait_for_termination() {
  // A self-pipe rather than sigwait: the runtime's threads started before
  // this and do not have the signals blocked.
  if (termination_pipe[0] < 0 && ::pipe2(termination_pipe, O_CLOEXEC) != 0) {
    ::pause();
    return;
  }
  // The handlers are installed only after the pipe exists, so they have a descriptor to write to.
  struct sigaction action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  char byte = 0;
  // A signal handled on this thread interrupts the read with EINTR; the next round finds the byte
  // the handler wrote.
  while (::read(termination_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace core::companion
