#pragma once
// Runs the clients' asynchronous work off the caller's thread. Requests
// block (streamed responses can last minutes), so the pool grows instead of
// queueing behind a busy worker; idle workers end after a while.

#include <functional>

#include "core/base/error.hpp"

namespace core::net::detail {

// Fails only when no thread could be started for the job; it is then not run.
Status run_off_thread(std::function<void()> job);

}  // namespace core::net::detail
