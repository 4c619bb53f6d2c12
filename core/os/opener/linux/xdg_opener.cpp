#include "core/os/opener/linux/xdg_opener.hpp"

#include "core/proc/process.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;

// A relative path (or one starting with '-') made absolute, so it can
// never be taken for an option of the opener.
std::string absolute_text(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().string();
}

}  // namespace

Status XdgOpener::open_url(const std::string& url) const { return run(url); }

Status XdgOpener::open_path(const fs::path& path) const { return run(absolute_text(path)); }

Status XdgOpener::reveal_item_in_dir(const fs::path& path) const {
  fs::path abs = absolute_text(path);
  return run(abs.has_parent_path() ? abs.parent_path().string() : abs.string());
}

Status XdgOpener::run(const std::string& target) const {
  auto started = proc::Process::start(
      {.argv = {program_, target}, .out = proc::Output::inherit, .err = proc::Output::inherit});
  if (!started) return std::unexpected(started.error());
  auto status = started->wait(kOpenerWait);
  if (!status) {
    // Still running: it has taken the target over, and is reaped when it ends.
    std::move(*started).leave_running();
    return {};
  }
  if (status->success()) return {};
  if (status->exited()) return fail(program_ + " failed with exit status " + std::to_string(status->code));
  return fail(program_ + " ended by signal " + std::to_string(status->signal));
}

}  // namespace core::os
