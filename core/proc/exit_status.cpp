/*
 * Puts an exit status into words, by exit code or by signal; the time limit note can follow either
 * form.
 */
#include "core/proc/exit_status.hpp"

#include <cstring>

namespace core::proc {

std::string ExitStatus::describe() const {
  std::string text = exited() ? "exit status " + std::to_string(code)
                              : "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  if (timed_out) text += " after its time limit";
  return text;
}

}  // namespace core::proc
