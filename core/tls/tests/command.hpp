#pragma once
// Runs an outside program (the openssl tool, ip) from a test: an argument
// vector, optional standard input, standard output and error read back merged.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace core::tls::testing {

struct CommandResult {
  int status = -1;  // exit status; -1 when the program did not run or died by a signal
  std::string output;
};

inline CommandResult run_command(const std::vector<std::string>& argv, std::string_view input = {}) {
  // A program that exits before reading all its input must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  CommandResult result;
  int to_child = in[1];
  if (input.empty()) ::close(to_child), to_child = -1;
  char buf[4096];
  // Feed and drain together, so neither side blocks on a full pipe.
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (::poll(fds, to_child >= 0 ? 2 : 1, -1) < 0) break;
    if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(to_child, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      if (n <= 0 || input.empty()) ::close(to_child), to_child = -1;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      result.output.append(buf, static_cast<size_t>(n));
    }
  }
  if (to_child >= 0) ::close(to_child);
  ::close(out[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// The openssl tool with `args`, bounded in time so a stuck peer fails the test.
inline CommandResult openssl(std::vector<std::string> args, std::string_view input = {}) {
  args.insert(args.begin(), {"timeout", "20", "openssl"});
  return run_command(args, input);
}

// The text after `label` up to the end of its line, in `openssl x509 -text`
// style output where a value sits on the line below its label.
inline std::string line_after(const std::string& text, std::string_view label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return {};
  size_t begin = text.find('\n', at);
  if (begin == std::string::npos) return {};
  begin = text.find_first_not_of(' ', begin + 1);
  return text.substr(begin, text.find('\n', begin) - begin);
}

}  // namespace core::tls::testing
