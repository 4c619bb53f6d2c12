#include "core/proc/session.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "core/proc/fd.hpp"

namespace core::proc {

std::optional<pid_t> session_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // pid (comm) state ppid pgrp session ...: the name may hold anything but
  // ends at the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  char state = 0;
  int parent = 0, group = 0, session = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4)
    return std::nullopt;
  if (state == 'Z' || state == 'X') return std::nullopt;
  return session;
}

std::vector<pid_t> session_members(pid_t sid) {
  std::vector<pid_t> members;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (session_of(pid) == sid) members.push_back(pid);
  }
  return members;
}

void signal_session(pid_t sid, int sig) {
  for (pid_t pid : session_members(sid)) {
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.valid()) continue;  // gone already
    // The pidfd holds this very process: a pid recycled before it was taken
    // shows another session here and is left alone.
    if (session_of(pid) != sid) continue;
    (void)::syscall(SYS_pidfd_send_signal, pidfd.get(), sig, nullptr, 0);
  }
}

}  // namespace core::proc
