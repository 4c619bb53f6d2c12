#pragma once
// Starting the application anew in place of this process.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/error.hpp"

namespace core::shell {

// This process's arguments, argv[0] included (from /proc/self/cmdline).
Result<std::vector<std::string>> own_arguments();

// The program to run again: the running executable's path. When an update
// has replaced the file, /proc/self/exe names the old, deleted one, so the
// path that now holds the new program is taken instead.
std::filesystem::path relaunch_program();

// Replaces this process with a fresh start of the program, with `argv` and
// the current environment. Returns only when that fails.
Error relaunch(const std::vector<std::string>& argv);

}  // namespace core::shell
