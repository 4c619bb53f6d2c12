/*
 * Walks the catalogue one entry at a time as a chain of tasks on the main loop. install() queues
 * perform_install, which starts install_from at 0; a copied application continues the chain
 * through a timer, an install command through its completion callback. State and statuses change
 * only through set_state and set_status, which store the value and then tell the observer. The
 * queued tasks capture this, so the manager must outlive them.
 */
#include "installer/install_manager.hpp"

#include <cstdlib>

#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "installer/app_copy.hpp"
#include "installer/desktop_integration.hpp"

namespace belmorix_installer {
namespace {

namespace fs = std::filesystem;

// The copy, then what makes it reachable from the desktop.
core::Status install_app_dir(const fs::path& source, const fs::path& destination, const InstallPlaces& places) {
  if (auto made = core::files::create_dirs(destination.parent_path()); !made) return made;
  // Handed to the copy step, which supplies the path of the copy it is working on; the final
  // destination is passed along separately.
  auto menu_entry = [&](const fs::path& copy) { return write_menu_entry(copy, destination, places); };
  if (auto copied = replace_with_copy(source, destination, menu_entry); !copied) return copied;
  return link_into_desktop(destination, places);
}

std::optional<std::string> own_path() {
  const char* path = std::getenv("PATH");
  return path ? std::optional<std::string>(path) : std::nullopt;
}

}  // namespace

InstallManager::InstallManager(InstallPlaces places, MainLoop& loop, CommandRunner& runner)
    : places_(std::move(places)), loop_(loop), runner_(runner), apps_(AppEntry::all()) {
  for (const auto& entry : apps_) app_statuses_[entry.id] = AppInstallStatus::pending;
}

AppInstallStatus InstallManager::status_of(const AppEntry& entry) const {
  auto it = app_statuses_.find(entry.id);
  return it == app_statuses_.end() ? AppInstallStatus::pending : it->second;
}

// Posting lets the caller, such as a click handler, return before the first copy blocks the loop.
void InstallManager::install() {
  loop_.post([this] { perform_install(); });
}

void InstallManager::perform_install() {
  if (!places_.resource_dir) return set_state(InstallState::failed("Cannot locate bundled apps."));
  install_from(0);
}

// The loop only passes over entries with neither a directory nor a command, which count as done at
// once. The others leave the function and resume it later: after copying entry 2, the timer calls
// install_from(3) 150 ms later. An index past the end finishes the run.
void InstallManager::install_from(std::size_t index) {
  for (; index < apps_.size(); ++index) {
    const AppEntry& entry = apps_[index];
    if (entry.filename) {
      set_state(InstallState::installing(entry.name, static_cast<int>(index)));
      set_status(entry, AppInstallStatus::installing);
      // The copy runs right here on the main loop, so the window is not redrawn until it returns.
      auto installed = install_app_dir(*places_.resource_dir / "Apps" / *entry.filename,
                                       places_.destination / *entry.filename, places_);
      if (!installed) {
        set_status(entry, AppInstallStatus::failed);
        return set_state(InstallState::failed("Failed to install " + entry.name + ": " + installed.error().message()));
      }
      set_status(entry, AppInstallStatus::done);
      // The pause gives the window a chance to draw the new status before the next copy blocks the
      // loop again.
      loop_.after(kPauseAfterCopy, [this, index] { install_from(index + 1); });
      return;
    }
    if (entry.install_command) {
      set_state(InstallState::installing(entry.name, static_cast<int>(index)));
      set_status(entry, AppInstallStatus::installing);
      return run_install_command(index);
    }
    set_status(entry, AppInstallStatus::done);
  }
  set_state(InstallState::done());
}

void InstallManager::run_install_command(std::size_t index) {
  const AppEntry& entry = apps_[index];
  // Shared ending for a command that ran and one that was not found. It captures the index and
  // looks the entry up again, because it runs after this function has returned.
  auto finished = [this, index](bool ok) {
    const AppEntry& entry = apps_[index];
    set_status(entry, ok ? AppInstallStatus::done : AppInstallStatus::failed);
    if (ok) return install_from(index + 1);
    set_state(InstallState::failed("Failed to install " + entry.name +
                                   ". Install Node.js and run: npx belmorix-quorvex@latest --claude --global"));
  };
  const auto& command = *entry.install_command;
  // The check for an empty command protects front(). It also means that a program found below
  // implies at least one element, so begin() + 1 is valid.
  auto program = command.empty() ? std::nullopt : find_command(command.front(), places_.search_dirs);
  // Posted rather than called, so that the result arrives after this function has returned, just
  // as with a real run.
  if (!program) return loop_.post([finished] { finished(false); });
  CommandRun run{*program, {command.begin() + 1, command.end()}, command_path_value(own_path())};
  // The runner's callback only posts, so state and observers are touched on the main loop
  // whichever thread reports the result.
  runner_.run(std::move(run), [this, finished](bool ok) { loop_.post([finished, ok] { finished(ok); }); });
}

fs::path InstallManager::hub_program() const { return places_.destination / "Pellmoor" / "bin" / "pellmoor"; }

void InstallManager::launch_pellmoor() const {
  // setsid forks and starts the hub as the leader of a new session, so it
  // outlives the installer and nothing of the installer's group reaches it.
  auto started = core::proc::Process::start({.argv = {"setsid", "--fork", hub_program().string()},
                                             .out = core::proc::Output::inherit,
                                             .err = core::proc::Output::inherit});
  // A failed start is ignored, and the caller goes on either way.
  if (started) std::move(*started).leave_running();
}

void InstallManager::set_state(InstallState state) {
  // Stored before the observer is called, so a callback that reads state() sees the new value.
  state_ = std::move(state);
  if (observer_.state_changed) observer_.state_changed(state_);
}

void InstallManager::set_status(const AppEntry& entry, AppInstallStatus status) {
  app_statuses_[entry.id] = status;
  if (observer_.status_changed) observer_.status_changed(entry, status);
}

}  // namespace belmorix_installer
