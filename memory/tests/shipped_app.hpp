#pragma once
// neurovel laid out as it ships, in a folder of a test's own: bin with the
// program and its server, and beside it resources with a postgres.tar.gz of
// the test's choosing (none: the folder is left out).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/base/error.hpp"

namespace neurovel::testing {

namespace fs = std::filesystem;

// <root>/bin/neurovel and <root>/bin/neurovel-server, and
// <root>/resources/postgres.tar.gz copied from `tarball` when one is given.
// Returns the program's path.
inline core::Result<fs::path> ship_app(const fs::path& root, const std::optional<fs::path>& tarball) {
  std::error_code error;
  fs::create_directories(root / "bin", error);
  for (const auto& [from, to] : {std::pair<fs::path, const char*>{NEUROVEL_EXE, "neurovel"},
                                 std::pair<fs::path, const char*>{NEUROVEL_SERVER_EXE, "neurovel-server"}})
    if (!error) fs::copy_file(from, root / "bin" / to, error);
  if (!error && tarball) {
    fs::create_directories(root / "resources", error);
    if (!error) fs::copy_file(*tarball, root / "resources/postgres.tar.gz", error);
  }
  if (error) return core::fail("cannot lay out the program in " + root.string() + ": " + error.message());
  return root / "bin/neurovel";
}

}  // namespace neurovel::testing
