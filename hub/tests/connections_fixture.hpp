#pragma once
// The hub's command surface with a home directory of its own for the agent
// tools' files, bash as the login shell and a recording login session. A
// case of a table gets a fresh home by holding a core::testing::IsolatedEnv.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/os/login_env/fake/recording_login_environment.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/tests/hub_commands_fixture.hpp"
#include "hub/tests/tool_home_fixture.hpp"

namespace pellmoor::connections {

namespace fs = std::filesystem;

class ConnectionCommands : public commands::HubCommands {
 protected:
  ConnectionCommands() { state_.login_env = session_; }

  // The home directory of the case at hand.
  static fs::path home() { return core::paths::home_dir().value_or(fs::path()); }
  std::string cert() const { return (dir_.path() / "tls" / "server.crt").string(); }

  // A file under the home directory; `mode` as given, whatever the umask.
  static void put(const std::string& name, const std::string& text, mode_t mode = 0644) {
    const fs::path path = home() / name;
    ASSERT_TRUE(core::files::create_dirs(path.parent_path()));
    ASSERT_TRUE(core::files::write_atomic(path, text, mode));
  }
  static std::optional<std::string> got(const std::string& name) {
    auto text = core::files::read_file(home() / name);
    return text ? std::optional(*text) : std::nullopt;
  }
  static unsigned mode_of(const std::string& name) { return core::testing::file_mode(home() / name); }

  core::testing::IsolatedEnv env_;
  ScopedEnvVar shell_{"SHELL", "/bin/bash"};
  std::shared_ptr<core::os::RecordingLoginEnvironment> session_ =
      std::make_shared<core::os::RecordingLoginEnvironment>();
};

}  // namespace pellmoor::connections
