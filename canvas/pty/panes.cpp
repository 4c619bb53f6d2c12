#include "canvas/pty/panes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/pty/ready_output.hpp"
#include "core/base/base64.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"

namespace tessaly::pty {
namespace {

// The most one output event carries: the kernel's terminal layer hands over
// a few KiB per read while a program prints fast, and what it holds beyond
// that is taken up to this, so a burst reaches the page in few events. A
// chunk for the audit is no larger than before.
constexpr std::size_t kEventMax = 65536;

// The shell starts where a login would: HOME, else the account's home.
std::string start_dir() {
  std::filesystem::path dir = core::paths::home_dir().value_or(core::paths::account().home);
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

core::proc::Options shell_options(const std::string& shell) {
  core::proc::Options options{.argv = {shell, "-l"}, .working_dir = start_dir()};
  options.env_add = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  // An agent started in a pane is not one started by the agent that may have
  // started the canvas.
  options.env_remove = {"CLAUDECODE"};
  if (!std::getenv("SHELL")) options.env_add.push_back({"SHELL", core::paths::account().login_shell});
  return options;
}

// One per pane, on a thread of its own for the pane's whole life: it blocks
// in its read, and ends when the shell's side of the terminal is closed,
// whether or not the pane is still in the table, or when the pane's session
// has been ended (`stop` hung up). After each read it keeps the pane's size,
// which the shell's line editor may have undone while it took up a new line.
void read_pane(std::string id, core::proc::Fd terminal, core::proc::Fd stop, std::stop_source output_ended,
               std::shared_ptr<core::proc::TerminalSize> size, std::shared_ptr<Ring> ring,
               terminal_audit::AuditSender audit, std::shared_ptr<core::shell::EventEmitter> events) {
  const std::string event = std::string(kOutputEventPrefix) + id;
  // Kept from read to read; the ring and the audit queue copy what they keep.
  std::vector<char> buffer(kEventMax);
  for (;;) {
    auto got = core::proc::read_terminal(terminal.get(), std::nullopt, buffer, stop.get());
    if (!got) break;
    if (*got == 0) continue;
    const std::string_view chunk(buffer.data(), take_ready(terminal.get(), buffer, *got));
    // Once the whole chunk is taken, so that a program that undid the size
    // and then printed has its size back before the page sees what it printed.
    size->keep(terminal.get());
    ring->append(chunk);
    audit.push(id, terminal_audit::kOutput, chunk);
    events->emit_bytes(event, chunk);
  }
  // Let go of the terminal before the session's end looks for what is left.
  terminal.reset();
  output_ended.request_stop();
  events->emit(kExitedEvent, id);
}

// Its reading end for the pane's reader, its writing end for the session's end.
core::Result<std::pair<core::proc::Fd, core::proc::Fd>> stop_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return core::fail(std::string("cannot start the pane's reader: ") + std::strerror(errno));
  return std::pair{core::proc::Fd(fds[0]), core::proc::Fd(fds[1])};
}

}  // namespace

std::string shell_at_startup() {
  if (const char* shell = std::getenv("SHELL"); shell && core::valid_utf8(shell)) return shell;
  if (auto login = core::paths::account().login_shell; !login.empty()) return login;
  return "/bin/sh";
}

core::Status spawn_pty(const std::string& id, core::proc::WindowSize size, const AppState& state) {
  auto pty = core::proc::Pty::start(shell_options(state.shell), size);
  if (!pty) return std::unexpected(pty.error());
  auto reading = pty->reading_side();
  if (!reading) return std::unexpected(reading.error());
  auto stop = stop_pipe();
  if (!stop) return std::unexpected(stop.error());
  auto ring = std::make_shared<Ring>();
  std::stop_source output_ended;
  try {
    std::thread(read_pane, id, std::move(*reading), std::move(stop->first), output_ended, pty->size(), ring,
                state.audit, state.events)
        .detach();
  } catch (const std::system_error& e) {
    // The shell is killed with its group as `pty` goes.
    return core::fail(std::string("cannot start the pane's reader: ") + e.what());
  }
  auto terminal = std::make_shared<Terminal>(std::move(*pty), std::move(stop->second), output_ended.get_token(),
                                             state.hangup);
  // The replaced pane, if any, is let go here, after the table's lock.
  auto replaced = state.panes->insert(id, Pane{std::move(terminal), ring, size});
  return {};
}

core::Status write_to_pty(const std::string& id, std::string_view bytes, const AppState& state) {
  auto pane = state.panes->find(id);
  state.audit.push(id, terminal_audit::kInput, bytes,
                   pane ? pane->terminal->input_echo() : core::proc::InputEcho::terminal);
  if (!pane) return core::fail(std::string(kNoSuchPane));
  return pane->terminal->write(bytes);
}

void resize_pty(std::string_view id, core::proc::WindowSize size, const AppState& state) {
  if (auto pane = state.panes->resized(id, size)) (void)pane->terminal->resize(size);
}

void close_pty(std::string_view id, const AppState& state) { (void)state.panes->remove(id); }

std::string get_buffer(std::string_view id, const AppState& state) {
  auto pane = state.panes->find(id);
  return pane ? core::base64::encode(pane->ring->contents()) : std::string();
}

}  // namespace tessaly::pty
