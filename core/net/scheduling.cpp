#include "core/net/scheduling.hpp"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace core::net {

Status run_behind_waker() {
  const sched_param param{};  // SCHED_BATCH has no priority of its own
  if (::sched_setscheduler(0, SCHED_BATCH, &param) != 0)
    return fail(std::string("sched_setscheduler: ") + std::strerror(errno));
  return {};
}

}  // namespace core::net
