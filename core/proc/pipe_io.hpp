#pragma once
// Pipes to and from children, and writes that a child closing its end
// turns into an error rather than a SIGPIPE for the whole program.

#include <sys/types.h>

#include <functional>
#include <string_view>
#include <utility>

#include "core/base/error.hpp"
#include "core/proc/child.hpp"
#include "core/proc/fd.hpp"

namespace core::proc {

struct Pipe {
  Fd read;
  Fd write;
};

// Both ends close-on-exec; the end this process keeps made non-blocking.
Result<Pipe> make_pipe(bool nonblocking_read, bool nonblocking_write);

// Runs one write with SIGPIPE held back for this thread only, and takes back
// one the write raised, so a reader that has gone never ends the program;
// errno stays as the write left it. For writes that cannot pass MSG_NOSIGNAL
// (a pipe, TLS on a socket).
ssize_t with_sigpipe_held(const std::function<ssize_t()>& write);

// One write(2) so; -1 with EPIPE when the reader is gone.
ssize_t write_quietly(int fd, std::string_view bytes);

// All of `bytes` to a non-blocking `fd` by `deadline`.
Status write_all(int fd, std::string_view bytes, Clock::time_point deadline);

}  // namespace core::proc
