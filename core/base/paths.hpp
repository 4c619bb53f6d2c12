#pragma once
// Where the suite keeps its per-user data.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core::paths {

// $HOME, when set and not empty.
std::optional<std::filesystem::path> home_dir();

// A path the user typed, with "~" (alone, or before a "/") read as the home
// folder, as a shell reads it; every other path ("~user/x", "a/~") as it is.
// None for a path that begins with that "~" when there is no home folder.
std::optional<std::filesystem::path> expand_home(std::string_view path);

// This account's entry in the user database; empty fields when it has none.
struct Account {
  std::filesystem::path home;
  std::string login_shell;
};
Account account();

// $XDG_DATA_HOME, else ~/.local/share; none when neither can be determined.
std::optional<std::filesystem::path> app_support_dir();

// $XDG_CONFIG_HOME, else ~/.config; none when neither can be determined.
std::optional<std::filesystem::path> config_dir();

// A path as the suite's fixed texts name it: shortened with "~" when it lies
// in $HOME ("~/.local/share/pellmoor"), else whole.
std::string shown(const std::filesystem::path& path);

}  // namespace core::paths
