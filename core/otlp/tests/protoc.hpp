#pragma once
// Encodes a text-format fixture with protoc, the reference encoder, so the
// checked-in inputs stay readable. Paths come from the build.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/temp_env.hpp"

extern char** environ;

namespace pellmoor::server::otlp::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture `name` (under the fixtures folder) encoded as `type` of
// exporter.proto; empty with `ok` false when protoc fails.
inline std::string protoc_encode(const std::string& name, const std::string& type, bool& ok) {
  core::testing::TempDir dir;
  auto out = dir.path() / "out.bin";
  std::string fixtures = OTLP_FIXTURES;
  std::vector<std::string> args = {OTLP_PROTOC, "--encode=fixture." + type, "-I", fixtures, "exporter.proto"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (fixtures + "/" + name).c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
       WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok ? read_file(out) : std::string();
}

}  // namespace pellmoor::server::otlp::testing
