#pragma once
// The install: one object that owns the overall state and every entry's
// status, changed only on the main loop, and tells its observer of each
// change as it is made.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "installer/catalogue.hpp"
#include "installer/command_runner.hpp"
#include "installer/install_places.hpp"
#include "installer/install_state.hpp"
#include "installer/main_loop.hpp"

namespace belmorix_installer {

// After each copied application, so that the window shows the progress.
inline constexpr std::chrono::milliseconds kPauseAfterCopy{150};

class InstallManager {
 public:
  struct Observer {
    std::function<void(const InstallState&)> state_changed;
    // The entry and its new status.
    std::function<void(const AppEntry&, AppInstallStatus)> status_changed;
  };

  // Idle, every entry of the catalogue pending.
  InstallManager(InstallPlaces places, MainLoop& loop, CommandRunner& runner);

  const InstallState& state() const { return state_; }
  const std::map<std::string, AppInstallStatus>& app_statuses() const { return app_statuses_; }
  const std::vector<AppEntry>& apps() const { return apps_; }
  const InstallPlaces& places() const { return places_; }
  // An entry without a status counts as pending.
  AppInstallStatus status_of(const AppEntry& entry) const;

  void set_observer(Observer observer) { observer_ = std::move(observer); }

  // Starts a run on the main loop and returns at once. A run walks the whole
  // catalogue from its first entry; it ends at the first failure.
  void install();

  // Starts the installed hub in a session of its own, whether or not it is
  // there, and waits for nothing: the window quits right after.
  void launch_pellmoor() const;
  // <destination>/Pellmoor/bin/pellmoor
  std::filesystem::path hub_program() const;

 private:
  void perform_install();
  void install_from(std::size_t index);
  void run_install_command(std::size_t index);
  void set_state(InstallState state);
  void set_status(const AppEntry& entry, AppInstallStatus status);

  InstallPlaces places_;
  MainLoop& loop_;
  CommandRunner& runner_;
  InstallState state_ = InstallState::idle();
  std::map<std::string, AppInstallStatus> app_statuses_;
  std::vector<AppEntry> apps_;
  Observer observer_;
};

}  // namespace belmorix_installer
