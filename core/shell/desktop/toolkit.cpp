/*
 * Finds the desktop toolkit's module, loads it on first demand and hands out the Toolkit its entry
 * function returns. load_toolkit() does the search once in a process and keeps the result, a
 * failure included, so later calls never try again. The notifier made here uses the same path but
 * waits until its first notification, so creating it loads nothing.
 */
#include "core/shell/desktop/toolkit.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "core/shell/desktop/toolkit_module.hpp"

namespace core::shell {
namespace {

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

Result<Toolkit*> load_module() {
  std::vector<std::filesystem::path> candidates;
  if (auto dir = executable_dir(); !dir.empty()) candidates.push_back(dir / kToolkitModuleFile);
  candidates.emplace_back(BELMORIX_TOOLKIT_BUILD_PATH);
  std::string why;
  // A missing file is passed over, and one that cannot be loaded leaves its reason in `why` while
  // the next is tried. A module that loads but lacks the entry function ends the search.
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Never closed: the windows, trays and executors it made live as long
    // as the process.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      why = ::dlerror();
      continue;
    }
    auto entry = reinterpret_cast<ToolkitEntry>(::dlsym(handle, kToolkitEntry));
    if (!entry) return fail(path.string() + " has no " + kToolkitEntry);
    return entry();
  }
  if (why.empty()) why = std::string("not found beside the executable or in the build tree");
  return fail(std::string("desktop toolkit ") + kToolkitModuleFile + ": " + why);
}

class LazyNotifier final : public os::Notifier {
 public:
  explicit LazyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

  Status notify(const std::string& title, const std::optional<std::string>& body) override {
    {
      // The lock makes concurrent first calls create one notifier; it is released before the
      // notification is sent.
      std::lock_guard lock(mutex_);
      if (!real_) {
        auto toolkit = load_toolkit();
        if (!toolkit) return fail("notifications are unavailable", toolkit.error());
        real_ = (*toolkit)->notifier(app_name_);
      }
    }
    return real_->notify(title, body);
  }

 private:
  std::string app_name_;
  std::mutex mutex_;
  std::unique_ptr<os::Notifier> real_;
};

}  // namespace

Result<Toolkit*> load_toolkit() {
  static const Result<Toolkit*> loaded = load_module();
  return loaded;
}

std::unique_ptr<os::Notifier> make_desktop_notifier(std::string app_name) {
  return std::make_unique<LazyNotifier>(std::move(app_name));
}

}  // namespace core::shell
