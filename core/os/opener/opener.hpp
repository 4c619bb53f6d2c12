#pragma once
// Opens addresses and files with the user's default programs. Which
// addresses a page may open is the permission table's scope, not ours.

#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace core::os {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) const = 0;
  virtual Status open_path(const std::filesystem::path& path) const = 0;
  // Opens the folder that holds `path`.
  virtual Status reveal_item_in_dir(const std::filesystem::path& path) const = 0;
};

}  // namespace core::os
