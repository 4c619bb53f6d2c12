#pragma once
// The login environment through the user's service manager: the running
// session gets `systemctl --user set-environment/unset-environment`, later
// logins read $XDG_CONFIG_HOME/environment.d/60-<app>.conf, which holds the
// variables this application set, one NAME=VALUE line each (the value
// quoted where systemd's reader would change it; an empty value, which
// that reader skips, has no line).

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/os/login_env/login_environment.hpp"

namespace core::os {

// systemctl answers at once or not at all (no user bus): a short limit.
inline constexpr std::chrono::milliseconds kSystemctlTimeLimit{5000};

class SystemdLoginEnvironment final : public LoginEnvironment {
 public:
  // `app` names the file; `systemctl` is the program run, looked up on PATH
  // unless it holds a '/'.
  explicit SystemdLoginEnvironment(std::string app, std::string systemctl = "systemctl",
                                   std::chrono::milliseconds time_limit = kSystemctlTimeLimit);

  // Both the file and the running session are updated even when one of
  // them fails; the first failure is returned.
  Status set(const std::string& name, const std::string& value) override;
  Status unset(const std::string& name) override;

 private:
  // `text` is the value as the file writes it; none removes the line.
  Status update_file(const std::string& name, const std::optional<std::string>& text);
  Status systemctl(const std::string& verb, const std::string& argument) const;

  std::string app_;
  std::string systemctl_;
  std::chrono::milliseconds time_limit_;
  std::mutex file_mutex_;  // one read-modify-write at a time
};

Result<std::filesystem::path> environment_file(const std::string& app);

}  // namespace core::os
