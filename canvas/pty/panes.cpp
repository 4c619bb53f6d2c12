#include "canvas/pty/panes.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/base64.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"

namespace tessaly::pty {
namespace {

// The most a pane's terminal may hand over per read, and so per output
// event: the kernel's terminal layer rarely has more than 4 KiB ready, but
// whatever it has is taken at once.
constexpr std::size_t kReadChunk = 65536;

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
// whether or not the pane is still in the table.
void read_pane(std::string id, core::proc::Fd terminal, std::shared_ptr<Ring> ring, terminal_audit::AuditSender audit,
               std::shared_ptr<core::shell::EventEmitter> events) {
  const std::string event = std::string(kOutputEventPrefix) + id;
  // Kept from read to read; the ring and the audit queue copy what they keep.
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    auto got = core::proc::read_terminal(terminal.get(), std::nullopt, buffer);
    if (!got) break;
    if (*got == 0) continue;
    const std::string_view chunk(buffer.data(), *got);
    ring->append(chunk);
    audit.push(id, terminal_audit::kOutput, chunk);
    events->emit(event, core::base64::encode(chunk));
  }
  events->emit(kExitedEvent, id);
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
  pty->leave_child_running();
  auto ring = std::make_shared<Ring>();
  try {
    std::thread(read_pane, id, std::move(*reading), ring, state.audit, state.events).detach();
  } catch (const std::system_error& e) {
    // The shell sees its terminal hang up as the master closes, and ends.
    return core::fail(std::string("cannot start the pane's reader: ") + e.what());
  }
  // The replaced pane, if any, is let go here, after the table's lock.
  auto replaced = state.panes->insert(id, Pane{std::make_shared<Terminal>(std::move(*pty)), ring, size});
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
