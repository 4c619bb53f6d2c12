#pragma once
// A temporary HOME per test for the commands that edit agent tools' files,
// with helpers to lay out a starting file and to read back what is left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"

namespace pellmoor::connections {

using core::testing::ScopedEnvVar;

class ToolHome : public ::testing::Test {
 protected:
  std::filesystem::path home() const { return env_.home(); }

  // `text` at `path` with exactly `mode`, parents created.
  static void put(const std::filesystem::path& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(core::files::write_atomic(path, text, mode));
  }
  // The file's bytes, or none when it cannot be read.
  static std::optional<std::string> contents(const std::filesystem::path& path) {
    auto text = core::files::read_file(path);
    return text ? std::optional(*text) : std::nullopt;
  }

  core::testing::IsolatedEnv env_;
};

}  // namespace pellmoor::connections
