#pragma once
// Collects children that were left running, all on one thread, so none
// stays a zombie and no thread is spent per child.

#include <sys/types.h>

#include "core/proc/fd.hpp"

namespace core::proc {

void reap_later(pid_t pid, Fd pidfd);

}  // namespace core::proc
