#pragma once
// A file layer for tests that SQLite takes as its default while a PowerCut
// lives. It passes everything on to SQLite's own layer and keeps, for every
// file, its bytes as of its latest sync: what the disk holds after a power
// cut that takes every write not yet synced. It also counts the syncs and
// notes each file's mode as it is opened, before SQLite writes to it.

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/sqlite/library.hpp"

namespace lockmere::testing {

class PowerCut {
 public:
  PowerCut() {
    core::sqlite::start_library();
    State& s = state();
    s = State{};
    s.under = sqlite3_vfs_find(nullptr);
    s.vfs = *s.under;
    s.vfs.pNext = nullptr;
    s.vfs.zName = "lockmere-power-cut";
    s.vfs.xOpen = open;
    s.vfs.xDelete = remove;
    sqlite3_vfs_register(&s.vfs, 1);
  }
  ~PowerCut() {
    sqlite3_vfs_unregister(&state().vfs);
    sqlite3_vfs_register(state().under, 1);
  }
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  int syncs() const { return state().syncs; }
  // Each file's mode when SQLite opened it (the -shm file's when it was mapped), by file name.
  const std::map<std::string, unsigned>& modes() const { return state().modes; }
  // Puts the synced bytes of every file that was synced into `dir`, under its own name.
  void leave_in(const std::filesystem::path& dir) const {
    for (const auto& [path, bytes] : state().durable)
      std::ofstream(dir / std::filesystem::path(path).filename(), std::ios::binary) << bytes;
  }

 private:
  struct Open {
    std::string path;
    const sqlite3_io_methods* real;  // SQLite's own, which differ between databases and their side files
  };
  struct State {
    sqlite3_vfs* under = nullptr;
    sqlite3_vfs vfs{};
    std::map<const sqlite3_io_methods*, sqlite3_io_methods> wrapped;  // by SQLite's own
    std::map<sqlite3_file*, Open> files;
    std::map<std::string, std::string> durable;
    std::map<std::string, unsigned> modes;
    int syncs = 0;
  };
  static State& state() {
    static State s;
    return s;
  }

  static void note_mode(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
      state().modes.emplace(std::filesystem::path(path).filename().string(), st.st_mode & 07777);
  }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    State& s = state();
    const int rc = s.under->xOpen(s.under, name, file, flags, out_flags);
    if (rc != SQLITE_OK || file->pMethods == nullptr || name == nullptr) return rc;
    const sqlite3_io_methods* real = file->pMethods;
    auto [it, added] = s.wrapped.try_emplace(real, *real);
    if (added) {
      it->second.xSync = sync;
      it->second.xClose = close;
      it->second.xShmMap = real->iVersion >= 2 && real->xShmMap ? shm_map : nullptr;
    }
    file->pMethods = &it->second;
    s.files[file] = Open{name, real};
    note_mode(name);
    return rc;
  }

  static int remove(sqlite3_vfs*, const char* name, int sync_dir) {
    State& s = state();
    s.durable.erase(name);
    return s.under->xDelete(s.under, name, sync_dir);
  }

  static int sync(sqlite3_file* file, int flags) {
    State& s = state();
    const Open& f = s.files.at(file);
    const int rc = f.real->xSync(file, flags);
    if (rc != SQLITE_OK) return rc;
    ++s.syncs;
    sqlite3_int64 size = 0;
    if (f.real->xFileSize(file, &size) != SQLITE_OK) return SQLITE_IOERR_FSYNC;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && f.real->xRead(file, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK)
      return SQLITE_IOERR_FSYNC;
    s.durable[f.path] = std::move(bytes);
    return rc;
  }

  static int close(sqlite3_file* file) {
    State& s = state();
    const auto* real = s.files.at(file).real;
    s.files.erase(file);
    return real->xClose(file);
  }

  static int shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    State& s = state();
    const Open& f = s.files.at(file);
    const int rc = f.real->xShmMap(file, region, size, extend, out);
    note_mode(f.path + "-shm");
    return rc;
  }
};

}  // namespace lockmere::testing
