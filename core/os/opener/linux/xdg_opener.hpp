#pragma once
// The opener through xdg-open. The program gets an argument vector, never a
// shell line.

#include <chrono>
#include <filesystem>
#include <string>

#include "core/os/opener/opener.hpp"

namespace core::os {

class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}

  Status open_url(const std::string& url) const override;
  Status open_path(const std::filesystem::path& path) const override;
  Status reveal_item_in_dir(const std::filesystem::path& path) const override;

 private:
  Status run(const std::string& target) const;
  std::string program_;
};

// How long an opener's exit status is waited for; some hand the target to a
// program that keeps running in the foreground, which counts as success.
inline constexpr std::chrono::seconds kOpenerWait{5};

}  // namespace core::os
