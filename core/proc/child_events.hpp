#pragma once
// A child watched as a stream of events, for a supervisor: each line of its
// standard output and error as it comes, then one termination. The handle
// and the event stream are separate owners, so one thread can wait for
// events while another kills the child.
//
//   auto started = core::proc::start_watched(options);
//   for (auto e = started->events.next(); e; e = started->events.next()) ...

#include <sys/types.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/base/error.hpp"
#include "core/proc/fd.hpp"
#include "core/proc/options.hpp"

namespace core::proc {

struct ChildEvent {
  enum class Kind { out_line, err_line, error, terminated };
  Kind kind;
  // A line with its terminator ('\n' or '\r'), or without one for the last
  // piece before the stream closed; for an error, its text.
  std::string bytes;
  // With `terminated`: the exit code, none when a signal ended it, and the
  // signal, none when it exited.
  std::optional<int> code;
  std::optional<int> signal;
};

struct WatchedState;

// The running child as its owner keeps it: its pid and a kill. Dropping it
// closes the child's standard input and leaves the child running.
class ChildHandle {
 public:
  explicit ChildHandle(std::shared_ptr<WatchedState> state);
  ChildHandle(ChildHandle&&) noexcept = default;
  ChildHandle& operator=(ChildHandle&&) noexcept;
  ~ChildHandle();

  pid_t pid() const { return pid_; }
  // `sig` to the child's group, only while the child is not yet reaped: a
  // pid that has been reaped may already be someone else's.
  Status kill(int sig) const;

 private:
  void release();
  std::shared_ptr<WatchedState> state_;
  pid_t pid_ = -1;
};

// The child's events in order; the termination is the last, and reaps it.
class ChildEvents {
 public:
  explicit ChildEvents(std::shared_ptr<WatchedState> state);
  ChildEvents(ChildEvents&&) noexcept = default;
  ChildEvents& operator=(ChildEvents&&) noexcept = default;
  ~ChildEvents();

  // The next event, waiting as long as it takes; none after the termination.
  std::optional<ChildEvent> next();

 private:
  struct Stream {
    Fd fd;
    ChildEvent::Kind kind;
    std::string pending;
  };
  // Takes what the stream holds now; `to_end` reads until it would block.
  void read_from(Stream& s, bool to_end);
  void split(Stream& s);
  void close(Stream& s);
  void finish();

  std::shared_ptr<WatchedState> state_;
  Stream out_, err_;
  std::deque<ChildEvent> ready_;
  bool done_ = false;
};

struct Watched {
  ChildHandle handle;
  ChildEvents events;
};

// Starts `options` with its standard input a pipe that this side never
// writes and both outputs captured, whatever `options` says about them.
Result<Watched> start_watched(Options options);

}  // namespace core::proc
