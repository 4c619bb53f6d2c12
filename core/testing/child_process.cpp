/*
 * Starts a program through core::proc and keeps it in an optional for the calls that follow. Each
 * method checks that optional first, so after a failed start they report false or no value, and a
 * signal does nothing.
 */
#include "core/testing/child_process.hpp"

#include "core/base/files.hpp"

namespace core::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Stdin in, Stderr err) {
  auto started = core::proc::Process::start(
      {.argv = argv,
       .input = in == Stdin::pipe ? core::proc::Input::pipe : core::proc::Input::inherit,
       .err = err == Stderr::merge ? core::proc::Output::merge : core::proc::Output::inherit});
  if (started) process_ = std::move(*started);
}

bool ChildProcess::write(std::string_view bytes, std::chrono::milliseconds timeout) {
  return process_ && process_->write(bytes, timeout).has_value();
}

std::optional<std::string> ChildProcess::line(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  return process_->read_line(timeout);
}

void ChildProcess::signal(int sig) const {
  if (process_) (void)process_->signal(sig);
}

// Searches the text of /proc/<pid>/maps, so `name` matches any part of a path; an unreadable file
// counts as not mapped.
bool ChildProcess::maps(std::string_view name) const {
  if (!process_) return false;
  auto maps = core::files::read_file("/proc/" + std::to_string(process_->pid()) + "/maps");
  return maps && maps->find(name) != std::string::npos;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  auto status = process_->wait(timeout);
  // A wait without a result and an end by signal look the same to the caller.
  if (!status || !status->exited()) return std::nullopt;
  return status->code;
}

}  // namespace core::testing
