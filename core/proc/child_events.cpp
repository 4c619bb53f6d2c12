/*
 * Turns a process's two output pipes and its exit into one queue of events. The event side hands
 * out queued events first, then polls the pipes and the exit descriptor and cuts what it reads
 * into lines. Once the leader has exited it drains the pipes, reaps the process and queues the
 * termination. The mutex in the shared state is not held while polling or reading, so another
 * thread can send a signal while the event side waits.
 */
#include "core/proc/child_events.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/proc/process.hpp"

namespace core::proc {

// The process behind both owners: the handle kills, the events reap, and the
// lock keeps a kill from landing after the reap.
struct WatchedState {
  // Members are initialised in declaration order, so exit_fd is read from the process already
  // moved in.
  explicit WatchedState(Process p) : process(std::move(p)), exit_fd(process.exit_fd()) {}
  std::mutex mutex;
  Process process;
  const int exit_fd;  // the pidfd, open until the reap
};

namespace {

// Without a pidfd the exit is looked for this often.
constexpr int kExitPollMs = 50;

}  // namespace

ChildHandle::ChildHandle(std::shared_ptr<WatchedState> state) : state_(std::move(state)), pid_(state_->process.pid()) {}

ChildHandle& ChildHandle::operator=(ChildHandle&& other) noexcept {
  if (this != &other) {
    // Closes the input of the process held so far; the shared state lives on while the events
    // still hold it.
    release();
    state_ = std::move(other.state_);
    pid_ = other.pid_;
  }
  return *this;
}

ChildHandle::~ChildHandle() { release(); }

void ChildHandle::release() {
  // A moved-from handle has no state and nothing to close.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->process.close_input();
}

Status ChildHandle::kill(int sig) const {
  if (!state_) return fail("no process");
  std::lock_guard lock(state_->mutex);
  return state_->process.signal(sig);
}

ChildEvents::ChildEvents(std::shared_ptr<WatchedState> state)
    : state_(std::move(state)),
      out_{state_->process.take_out(), ChildEvent::Kind::out_line, {}},
      err_{state_->process.take_err(), ChildEvent::Kind::err_line, {}} {}

ChildEvents::~ChildEvents() = default;

void ChildEvents::split(Stream& s) {
  for (;;) {
    // Either character ends a piece, so "a\r\nb" queues "a\r" and then "\n", and leaves "b"
    // pending.
    const auto end = s.pending.find_first_of("\n\r");
    if (end == std::string::npos) return;
    ready_.push_back({s.kind, s.pending.substr(0, end + 1), {}, {}});
    s.pending.erase(0, end + 1);
  }
}

void ChildEvents::close(Stream& s) {
  if (!s.pending.empty()) ready_.push_back({s.kind, std::exchange(s.pending, {}), {}, {}});
  s.fd.reset();
}

void ChildEvents::read_from(Stream& s, bool to_end) {
  char buf[8192];
  while (s.fd.valid()) {
    const ssize_t n = ::read(s.fd.get(), buf, sizeof buf);
    if (n > 0) {
      s.pending.append(buf, static_cast<std::size_t>(n));
      split(s);
      // One successful read per round, so a busy stream cannot keep the other one waiting.
      if (!to_end) return;
    } else if (n == 0) {
      close(s);
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN) {
      // Nothing more for now. This also ends the final drain when another process still holds the
      // pipe's write end.
      return;
    } else {
      // The error is queued ahead of any unfinished line, which close adds after it.
      ready_.push_back({ChildEvent::Kind::error, std::string("cannot read the output: ") + std::strerror(errno), {}, {}});
      close(s);
    }
  }
}

void ChildEvents::finish() {
  // Whatever the leader wrote before it exited is in the pipes now; what a
  // process it left behind writes later is not waited for.
  read_from(out_, true);
  read_from(err_, true);
  // Queues an unterminated tail if the pipe is still open; a stream that has already been closed
  // adds nothing.
  close(out_);
  close(err_);
  std::lock_guard lock(state_->mutex);
  const ExitStatus status = state_->process.wait();
  ChildEvent end{ChildEvent::Kind::terminated, {}, {}, {}};
  if (status.exited()) end.code = status.code;
  else end.signal = status.signal;
  ready_.push_back(std::move(end));
  done_ = true;
}

std::optional<ChildEvent> ChildEvents::next() {
  for (;;) {
    if (!ready_.empty()) {
      ChildEvent e = std::move(ready_.front());
      ready_.pop_front();
      return e;
    }
    if (done_) return std::nullopt;
    // Closed streams are left out; when both are gone, the exit descriptor or the timeout still
    // wakes the loop.
    std::vector<pollfd> fds;
    for (Stream* s : {&out_, &err_})
      if (s->fd.valid()) fds.push_back({s->fd.get(), POLLIN, 0});
    const int exit_fd = state_->exit_fd;
    if (exit_fd >= 0) fds.push_back({exit_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), exit_fd >= 0 ? -1 : kExitPollMs) < 0 && errno != EINTR) return std::nullopt;
    read_from(out_, false);
    read_from(err_, false);
    bool exited;
    {
      std::lock_guard lock(state_->mutex);
      exited = state_->process.exited();
    }
    // Called after the lock is released, because finish takes the same mutex and std::mutex is not
    // recursive.
    if (exited) finish();
  }
}

Result<Watched> start_watched(Options options) {
  options.input = Input::pipe;
  options.out = Output::capture;
  options.err = Output::capture;
  // With no time limit, how long the child runs is up to whoever holds the handle.
  options.time_limit.reset();
  auto process = Process::start(options);
  if (!process) return std::unexpected(process.error());
  auto state = std::make_shared<WatchedState>(std::move(*process));
  return Watched{ChildHandle(state), ChildEvents(state)};
}

}  // namespace core::proc
