#pragma once
// The eight things the installer installs, in install and display order.

#include <optional>
#include <string>
#include <vector>

namespace belmorix_installer {

// One entry of the catalogue. An entry with a `filename` is an application
// directory that is copied; otherwise one with an `install_command` has that
// command run; one with neither is marked done without any work.
struct AppEntry {
  std::string id;  // a random UUID, fresh for every process
  std::string name;
  std::string subtitle;
  std::optional<std::string> filename;  // the application directory's name
  std::optional<std::string> icon_resource_name;  // a PNG of the installer's resources, without ".png"
  std::optional<std::vector<std::string>> install_command;  // the program, then its arguments

  // The catalogue, built once per process under a one-time initialisation.
  static const std::vector<AppEntry>& all();
};

}  // namespace belmorix_installer
