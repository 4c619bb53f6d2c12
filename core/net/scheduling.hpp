#pragma once
// How a thread is scheduled when another one wakes it.

#include "core/base/error.hpp"

namespace core::net {

// From now on the calling thread, and every thread it starts afterwards, no
// longer takes the processor from the thread that woke it: it runs once that
// one sleeps or its time slice ends (SCHED_BATCH, at the same nice value).
// For a server woken by a client that writes its request right after
// connecting and then waits, and for a relay woken by the answer it waits
// for: taking the processor there at once cost a wake-up more (the server
// found no request yet and slept again) and a switch back to let the waker
// finish its step.
Status run_behind_waker();

}  // namespace core::net
