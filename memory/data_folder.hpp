#pragma once
// The data folder the user picks: read into the path that is stored, or
// refused with a text that says why; and, when it changes, the memory
// database moved there so that no memory is left behind.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace neurovel::data_folder {

namespace fs = std::filesystem;

// The folder as it is stored: "~", "~/..." and a relative path are taken
// from the home folder, and the path is made lexically normal. Refused: an
// empty or blank text, text that is not UTF-8, and the characters that
// PostgreSQL's pg_ctl cannot pass through its shell (`"`, `\`, `$`, a
// backquote) or that no line-based tool survives (control characters).
core::Result<std::string> resolve(std::string_view chosen);

// What a move stops before it touches the cluster.
struct Servers {
  std::function<void()> stop_memory_server;
  std::function<core::Status()> stop_postgres;
};

// Makes `to` hold the memory database that `from` holds, before `to` is
// stored as the data folder. Nothing to do (none): the same folder, no
// cluster in `from`, or one in `to` already (which the next start serves;
// `from` keeps its own). Else, with both servers stopped, `from`'s cluster
// and PostgreSQL programs are renamed into `to` (made 0700), which must be
// on the same file system: the answer then says what was moved. Refused,
// with nothing changed: another file system, or a rename that fails.
core::Result<std::optional<std::string>> move_database(const fs::path& from, const fs::path& to,
                                                       const Servers& servers);

}  // namespace neurovel::data_folder
