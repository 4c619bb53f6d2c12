#pragma once
// Opens addresses and files with the user's default programs through
// xdg-open. The program gets an argument vector, never a shell line; which
// addresses a page may open is the permission table's scope, not ours.

#include <chrono>
#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace core::shell {

class Opener {
 public:
  explicit Opener(std::string program = "xdg-open") : program_(std::move(program)) {}

  Status open_url(const std::string& url) const;
  Status open_path(const std::filesystem::path& path) const;
  // Opens the folder that holds `path`.
  Status reveal_item_in_dir(const std::filesystem::path& path) const;

 private:
  Status run(const std::string& target) const;
  std::string program_;
};

// How long an opener's exit status is waited for; some hand the target to a
// program that keeps running in the foreground, which counts as success.
inline constexpr std::chrono::seconds kOpenerWait{5};

}  // namespace core::shell
