#include "core/proc/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/proc/pipe_io.hpp"
#include "core/proc/session.hpp"
#include "core/proc/spawn.hpp"

namespace core::proc {
namespace {

constexpr std::size_t kReadMax = 65536;
// Ending the input is a courtesy to the child: a terminal whose reader
// stalls does not hold up whoever lets go of it for long.
constexpr std::chrono::seconds kEndInputLimit{1};

}  // namespace

Result<Pty> Pty::start(const Options& options, WindowSize size) {
  Pty pty;
  pty.master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master_.valid()) return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(pty.master_.get()) != 0 || ::unlockpt(pty.master_.get()) != 0 ||
      ::ptsname_r(pty.master_.get(), name, sizeof name) != 0)
    return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  pty.size_ = std::make_shared<TerminalSize>(size);
  if (auto ok = pty.size_->give(pty.master_.get(), size); !ok) return std::unexpected(ok.error());
  auto child = spawn(options, {}, name);
  if (!child) return std::unexpected(child.error());
  pty.child_ = std::move(*child);
  ::fcntl(pty.master_.get(), F_SETFL, O_NONBLOCK);
  return pty;
}

Status Pty::write(std::string_view bytes, std::chrono::milliseconds timeout) {
  return write_all(master_.get(), bytes, Clock::now() + timeout);
}

Result<std::size_t> read_terminal(int fd, std::optional<std::chrono::milliseconds> timeout, std::span<char> into,
                                  int stop_fd) {
  // A terminal that keeps printing has more waiting by the time its reader
  // is back: read first, and poll (which on a terminal also waits for the
  // kernel to hand over what it holds) only when nothing is there.
  ssize_t n = ::read(fd, into.data(), into.size());
  if (n < 0 && errno == EAGAIN) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(p, stop_fd < 0 ? 1 : 2, timeout ? static_cast<int>(timeout->count()) : -1) <= 0) return 0;
    if (p[1].revents != 0 && p[0].revents == 0) return fail("the terminal's reader was stopped");
    n = ::read(fd, into.data(), into.size());
  }
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // EIO: every descriptor of the terminal's slave side is closed.
  return fail("the terminal has closed");
}

Result<std::string> read_terminal(int fd, std::optional<std::chrono::milliseconds> timeout, std::size_t max) {
  Result<std::size_t> got = 0;
  std::string buf;
  // The size handed to the writer may be the capacity taken (g++ 12).
  buf.resize_and_overwrite(max, [&](char* data, std::size_t) {
    got = read_terminal(fd, timeout, std::span(data, max));
    return got ? *got : 0;
  });
  if (!got) return std::unexpected(std::move(got.error()));
  return buf;
}

Result<std::string> Pty::read(std::chrono::milliseconds timeout) {
  auto got = read_terminal(master_.get(), timeout, kReadMax);
  if (got && !got->empty()) size_->keep(master_.get());
  return got;
}

Status Pty::resize(WindowSize size) { return size_->give(master_.get(), size); }

Result<Fd> Pty::reading_side() const {
  Fd reader(::fcntl(master_.get(), F_DUPFD_CLOEXEC, 0));
  if (!reader.valid()) return fail(std::string("cannot open the terminal for reading: ") + std::strerror(errno));
  return reader;
}

InputEcho Pty::input_echo() const {
  // Linux answers on the master with the line discipline of the child's side.
  termios settings{};
  if (::tcgetattr(master_.get(), &settings) != 0) return InputEcho::by_program;
  if (settings.c_lflag & ECHO) return InputEcho::terminal;
  return settings.c_lflag & ICANON ? InputEcho::hidden_lines : InputEcho::by_program;
}

Status Pty::end_input() {
  termios settings{};
  if (::tcgetattr(master_.get(), &settings) != 0 || settings.c_cc[VEOF] == _POSIX_VDISABLE) return {};
  const char bytes[] = {'\n', static_cast<char>(settings.c_cc[VEOF])};
  return write(std::string_view(bytes, sizeof bytes), kEndInputLimit);
}

void Pty::end_session(std::stop_token output_ended, const Hangup& how) && {
  if (!child_.running()) return;
  (void)end_input();
  const pid_t session = child_.pid();
  // A shell at its prompt ends on the end of input; one running a program,
  // or one that ignores it (ignoreeof), or one that was not yet reading
  // (its line editor turns a pending end of file into a plain byte), does not.
  if (how.sleeper->sleep_for(how.grace, output_ended) || !session_members(session).empty()) {
    // Under job control each job is a group of its own: the hang-up goes to
    // the whole session, as a terminal's own hang-up would.
    signal_session(session, SIGHUP);
    (void)how.sleeper->sleep_for(how.kill_after, output_ended);
    signal_session(session, SIGKILL);
  }
  (void)child_.stop(std::chrono::milliseconds(0));
}

}  // namespace core::proc
