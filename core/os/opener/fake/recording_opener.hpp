/*
 * Each of the three overrides tags its target and passes it to one locked helper, which appends
 * the pair and returns the preset result. A call is therefore recorded even when it is set to
 * fail.
 */
#pragma once
// The opener for tests: keeps what it was asked to open, as
// ("url"|"path"|"reveal", target), and answers `answer`.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/os/opener/opener.hpp"

namespace core::os {

class RecordingOpener final : public Opener {
 public:
  Status open_url(const std::string& url) const override { return record("url", url); }
  Status open_path(const std::filesystem::path& path) const override { return record("path", path.string()); }
  Status reveal_item_in_dir(const std::filesystem::path& path) const override {
    return record("reveal", path.string());
  }

  std::vector<std::pair<std::string, std::string>> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  // Success until a test assigns an error. It is assigned without the mutex, so set it before
  // other threads use the opener.
  Status answer;

 private:
  Status record(std::string what, std::string target) const {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(std::move(what), std::move(target));
    return answer;
  }

  // Mutable because the interface's methods are const, yet each call locks and appends.
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, std::string>> opened_;
};

}  // namespace core::os
