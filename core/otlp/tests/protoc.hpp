#pragma once
// Encodes a text-format fixture with protoc, the reference encoder, so the
// checked-in inputs stay readable. Paths come from the build.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/proc/process.hpp"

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
  const std::string fixtures = OTLP_FIXTURES;
  auto done = core::proc::run({.argv = {OTLP_PROTOC, "--encode=fixture." + type, "-I", fixtures, "exporter.proto"},
                               .input = core::proc::Input::text,
                               .input_text = read_file(fixtures + "/" + name),
                               .err = core::proc::Output::inherit});
  ok = done && done->status.success();
  return ok ? done->out : std::string();
}

}  // namespace pellmoor::server::otlp::testing
