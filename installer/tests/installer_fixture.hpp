#pragma once
// What the installer's tests share: a main loop whose pauses pass at once
// (each recorded), a command runner that records what it was asked to run,
// and small application directories laid out as the package lays them out.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/png.hpp"
#include "installer/install_manager.hpp"

namespace belmorix_installer::testing {

namespace fs = std::filesystem;

// Tasks in order of posting; a pause is recorded and its task queued at once.
class ManualLoop final : public MainLoop {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  void after(std::chrono::milliseconds delay, std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(delay);
    }
    post(std::move(task));
  }
  // Runs tasks until none is left and none arrives within `quiet` (tasks
  // posted by a worker thread arrive late).
  void run(std::chrono::milliseconds quiet = std::chrono::milliseconds(0)) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (tasks_.empty() && !posted_.wait_for(lock, quiet, [&] { return !tasks_.empty(); })) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Answers every command with `result` at once, keeping what it was given.
class RecordingRunner final : public CommandRunner {
 public:
  explicit RecordingRunner(bool result = true) : result(result) {}
  void run(CommandRun run, std::function<void(bool)> done) override {
    runs.push_back(std::move(run));
    done(result);
  }
  bool result;
  std::vector<CommandRun> runs;
};

// A small valid PNG.
inline std::string tiny_png() {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
  return core::png::encode_rgba(4, 4, pixels).value_or("");
}

inline void write(const fs::path& file, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(file.parent_path());
  (void)core::files::write_atomic(file, text, mode);
}

// <apps>/<dir>: bin/<program> (a script, 0755), bin/<program>-link (a
// relative link to it), app.desktop and icons/<program>.png.
inline void make_app_dir(const fs::path& apps, const std::string& dir, const std::string& marker = "v1") {
  std::string program = dir;
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const fs::path app = apps / dir;
  write(app / "bin" / program, "#!/bin/sh\necho " + dir + " " + marker + "\n", 0755);
  fs::create_symlink(program, app / "bin" / (program + "-link"));
  write(app / "app.desktop", "[Desktop Entry]\nType=Application\nName=" + dir + "\nComment=" + dir +
                                 " for tests\nExec=bin/" + program + "\nIcon=" + program + "\nCategories=Utility;\n");
  write(app / "icons" / (program + ".png"), tiny_png());
}

inline const std::vector<std::string>& app_dirs() {
  static const std::vector<std::string> dirs = {"Pellmoor", "Tessaly", "Murmelle", "Lockmere", "Neurovel", "Thinkrel"};
  return dirs;
}

// Places under `root`: resources/ (with Apps/ for every application unless
// told otherwise), data/..., home/.local/bin, and the given search folders.
inline InstallPlaces places_under(const fs::path& root, std::vector<fs::path> search_dirs = {}) {
  return InstallPlaces{
      .resource_dir = root / "resources",
      .destination = root / "data" / "belmorix" / "apps",
      .applications_dir = root / "data" / "applications",
      .icons_dir = root / "data" / "icons" / "hicolor" / "256x256" / "apps",
      .bin_dir = root / "home" / ".local" / "bin",
      .search_dirs = std::move(search_dirs),
  };
}

// Every change the manager tells of, as the headless lines word them.
struct ChangeLog {
  std::vector<std::string> lines;
  void attach(InstallManager& manager) {
    manager.set_observer({.state_changed = [this](const InstallState& s) { lines.push_back("state " + s.describe()); },
                          .status_changed = [this](const AppEntry& e, AppInstallStatus s) {
                            lines.push_back("status " + e.name + " " + status_name(s));
                          }});
  }
};

}  // namespace belmorix_installer::testing
