/*
 * Turns the folder a user typed into the path to store, and moves the database there. resolve()
 * settles the text without touching the disk; move_database() then compares the two folders on
 * disk and makes its refusals before it stops any server. The cluster moves by a rename, so its
 * files are never copied, and the caller stores the new path afterwards.
 */
#include "memory/data_folder.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/base/trim.hpp"
#include "core/base/utf8.hpp"

namespace neurovel::data_folder {
namespace {

constexpr const char* kCluster = "postgres_data";
constexpr const char* kPrograms = "postgres_bin";

std::string shown(const fs::path& path) { return core::utf8_lossy(path.string()); }

// PG_VERSION is the file PostgreSQL puts in each cluster, so a bare postgres_data directory does
// not count. An error while looking reads as no cluster.
bool has_cluster(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / kCluster / "PG_VERSION", ec);
}

// The device of the folder, or of its nearest parent that exists.
std::optional<dev_t> device_of(fs::path path) {
  // For "/data/a/b" with only "/data" present, two stats fail and the third answers. The root is
  // its own parent, so without the second test a failing stat there would loop forever.
  for (struct stat st {}; !path.empty(); path = path.parent_path()) {
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (path == path.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace

core::Result<std::string> resolve(std::string_view chosen) {
  const std::string text(chosen);
  // Trimming serves this test only; spaces around a real path are kept.
  if (core::trim_ascii_space(text).empty()) return core::fail("The data folder is empty");
  if (!core::valid_utf8(text)) return core::fail("The data folder " + core::utf8_lossy(text) + " is not UTF-8 text");
  // The bytes are read unsigned: as signed values, those of "é" would be negative and count as
  // control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '$' || c == '`')
      return core::fail("The data folder " + text +
                        " holds a character PostgreSQL cannot be started with (\", \\, $, ` or a control "
                        "character); choose another folder");
  // A "~" without a home stays relative, and is refused as one.
  fs::path path = core::paths::expand_home(text).value_or(text);
  if (!path.is_absolute()) {
    auto home = core::paths::home_dir();
    if (!home) return core::fail("The data folder " + text + " is relative and there is no home folder");
    path = *home / path;
  }
  // Normalising keeps a final slash: "/data/x/../y/" becomes "/data/y/", then "/data/y". The root
  // alone keeps its own.
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

core::Result<std::optional<std::string>> move_database(const fs::path& from, const fs::path& to,
                                                       const Servers& servers) {
  std::error_code ec;
  // The lexical test works even when neither folder exists; equivalent() also sees through
  // symbolic links.
  if (from.lexically_normal() == to.lexically_normal() || fs::equivalent(from, to, ec)) return std::nullopt;
  if (!has_cluster(from) || has_cluster(to)) return std::nullopt;
  if (fs::exists(fs::symlink_status(to / kCluster, ec)))
    return core::fail(shown(to / kCluster) + " is there already but holds no cluster; remove it or choose another "
                      "folder");
  // A rename cannot cross file systems. `to` may not exist yet, so its nearest existing parent
  // stands for it.
  const auto source = device_of(from / kCluster), target = device_of(to);
  if (!source || !target || *source != *target)
    return core::fail("The data folder " + shown(to) + " is on another file system than " + shown(from) +
                      ": the memory database cannot be moved there. Export a backup, choose the folder, then "
                      "restore the backup into it");
  if (auto made = core::files::create_private_dir(to); !made) return std::unexpected(made.error());
  // The memory server goes first because it uses the database; the cluster must be stopped before
  // its files move.
  servers.stop_memory_server();
  if (auto stopped = servers.stop_postgres(); !stopped) return std::unexpected(stopped.error());
  fs::rename(from / kCluster, to / kCluster, ec);
  if (ec) return core::fail("cannot move " + shown(from / kCluster) + " to " + shown(to) + ": " + ec.message());
  // The programs go along when the new folder has none; else they are
  // unpacked there again at the next start.
  if (!fs::exists(fs::symlink_status(to / kPrograms, ec))) fs::rename(from / kPrograms, to / kPrograms, ec);
  return "Moved the memory database from " + shown(from) + " to " + shown(to);
}

}  // namespace neurovel::data_folder
