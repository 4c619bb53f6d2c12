#include "core/sqlite/batched_log.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/sqlite/library.hpp"

namespace core::sqlite {
namespace {

// Beyond this a transaction's frames are written out as they come.
constexpr std::size_t kMaxHeld = std::size_t{8} << 20;
// The one size of a frame header in the log; no other write to it has this size.
constexpr int kFrameHeader = 24;
// The most SQLite's own layer writes at once (it was made for page writes).
constexpr std::size_t kMaxWrite = std::size_t{64} << 10;

struct File {
  sqlite3_file base;  // first, as SQLite sees it
  sqlite3_file* real;
  bool is_log;
  File* log;      // a database's log, once opened by the same connection
  File* db;       // a log's database
  std::string* path;            // a database's, to find it from its log
  std::vector<char>* held;      // a log's frames not yet written
  sqlite3_int64 held_at;
  bool commit_page_next;        // the header just held was a commit frame's
  bool commit_written;          // a log's commit frame is out and nothing followed it yet
  bool unsynced_commits;        // a database's: see kUnsyncedCommits
};

sqlite3_vfs* root() { return sqlite3_vfs_find(nullptr); }
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
File* file_of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

std::mutex databases_mutex;
std::vector<File*> databases;  // open through this layer

int write_held(File* f) {
  if (!f->held || f->held->empty()) return SQLITE_OK;
  int rc = SQLITE_OK;
  for (std::size_t at = 0; at < f->held->size() && rc == SQLITE_OK; at += kMaxWrite) {
    const std::size_t n = std::min(kMaxWrite, f->held->size() - at);
    rc = f->real->pMethods->xWrite(f->real, f->held->data() + at, static_cast<int>(n),
                                   f->held_at + static_cast<sqlite3_int64>(at));
  }
  f->held->clear();
  return rc;
}

int x_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  File* f = file_of(file);
  f->commit_written = false;
  if (!f->is_log || !f->held) return f->real->pMethods->xWrite(f->real, data, amount, offset);
  if (!f->held->empty() && offset != f->held_at + static_cast<sqlite3_int64>(f->held->size())) {
    if (int rc = write_held(f); rc != SQLITE_OK) return rc;
  }
  if (f->held->size() + static_cast<std::size_t>(amount) > kMaxHeld) {
    if (int rc = write_held(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xWrite(f->real, data, amount, offset);  // a page or a header: within kMaxWrite
  }
  if (f->held->empty()) f->held_at = offset;
  const char* bytes = static_cast<const char*>(data);
  f->held->insert(f->held->end(), bytes, bytes + amount);
  if (amount == kFrameHeader) {
    // Bytes 4-7 of a frame header hold the database's size after a commit,
    // zero on every other frame.
    const auto* h = static_cast<const unsigned char*>(data);
    f->commit_page_next = (h[4] | h[5] | h[6] | h[7]) != 0;
    return SQLITE_OK;
  }
  if (f->commit_page_next) {
    // The commit frame is complete: out it goes before SQLite tells readers.
    f->commit_page_next = false;
    const int rc = write_held(f);
    f->commit_written = rc == SQLITE_OK;
    return rc;
  }
  return SQLITE_OK;
}

int x_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  File* f = file_of(file);
  if (int rc = write_held(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xRead(f->real, data, amount, offset);
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  File* f = file_of(file);
  if (int rc = write_held(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xTruncate(f->real, size);
}

int x_sync(sqlite3_file* file, int flags) {
  File* f = file_of(file);
  const bool after_commit = std::exchange(f->commit_written, false);
  if (int rc = write_held(f); rc != SQLITE_OK) return rc;
  // The next sync of the log takes this commit's frames along with its own.
  if (after_commit && f->db && f->db->unsynced_commits) return SQLITE_OK;
  return f->real->pMethods->xSync(f->real, flags);
}

int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  File* f = file_of(file);
  if (int rc = write_held(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFileSize(f->real, size);
}

int x_close(sqlite3_file* file) {
  File* f = file_of(file);
  const int written = write_held(f);
  {
    std::lock_guard lock(databases_mutex);
    if (f->path) std::erase(databases, f);
    if (f->log) f->log->db = nullptr;
    if (f->db) f->db->log = nullptr;
  }
  delete f->held;
  delete f->path;
  const int rc = f->real->pMethods->xClose(f->real);
  return written != SQLITE_OK ? written : rc;
}

void x_shm_barrier(sqlite3_file* file) {
  File* f = file_of(file);
  // SQLite makes a commit visible behind this barrier. The commit frame was
  // written out as it came; anything still held here would be a frame a
  // reader could look for, and failing to write it cannot be reported.
  if (f->log && write_held(f->log) != SQLITE_OK) std::abort();
  // The commit is over: a later sync of the log (a checkpoint's) is never left out.
  if (f->log) f->log->commit_written = false;
  f->real->pMethods->xShmBarrier(f->real);
}

// The rest pass straight through.
int x_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int x_check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int x_file_control(sqlite3_file* file, int op, void* arg) {
  File* f = file_of(file);
  if (op == kUnsyncedCommits) {
    if (!f->path) return SQLITE_NOTFOUND;  // only a database takes it
    f->unsynced_commits = *static_cast<int*>(arg) != 0;
    return SQLITE_OK;
  }
  return f->real->pMethods->xFileControl(f->real, op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
int x_shm_unmap(sqlite3_file* f, int delete_flag) { return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag); }
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

const sqlite3_io_methods kMethods = {
    3,           x_close,      x_read,           x_write,   x_truncate, x_sync,      x_file_size,
    x_lock,      x_unlock,     x_check_reserved, x_file_control, x_sector_size, x_device, x_shm_map,
    x_shm_lock,  x_shm_barrier, x_shm_unmap,     x_fetch,   x_unfetch,
};

constexpr int kFileSize = (sizeof(File) + 15) / 16 * 16;

int x_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  File* f = file_of(file);
  std::memset(f, 0, sizeof(File));
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kFileSize);
  sqlite3_vfs* under = static_cast<sqlite3_vfs*>(vfs->pAppData);
  const int rc = under->xOpen(under, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK || f->real->pMethods == nullptr) {
    // SQLite closes nothing that failed to open.
    f->base.pMethods = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  f->base.pMethods = &kMethods;
  if (name == nullptr) return SQLITE_OK;
  std::lock_guard lock(databases_mutex);
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->path = new std::string(name);
    databases.push_back(f);
  } else if (flags & SQLITE_OPEN_WAL) {
    // Held back only when the database is known, so the barrier can write it out.
    const std::string db_path = sqlite3_filename_database(name);
    for (File* db : databases) {
      if (*db->path == db_path && db->log == nullptr) {
        f->is_log = true;
        f->db = db;
        f->held = new std::vector<char>();
        db->log = f;
        break;
      }
    }
  }
  return SQLITE_OK;
}

int x_delete(sqlite3_vfs* v, const char* name, int sync) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xDelete(u, name, sync);
}
int x_access(sqlite3_vfs* v, const char* name, int flags, int* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xAccess(u, name, flags, out);
}
int x_full_pathname(sqlite3_vfs* v, const char* name, int n, char* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xFullPathname(u, name, n, out);
}
void* x_dl_open(sqlite3_vfs* v, const char* name) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xDlOpen(u, name);
}
void x_dl_error(sqlite3_vfs* v, int n, char* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  u->xDlError(u, n, out);
}
void (*x_dl_sym(sqlite3_vfs* v, void* h, const char* sym))(void) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xDlSym(u, h, sym);
}
void x_dl_close(sqlite3_vfs* v, void* h) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  u->xDlClose(u, h);
}
int x_randomness(sqlite3_vfs* v, int n, char* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xRandomness(u, n, out);
}
int x_sleep(sqlite3_vfs* v, int us) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xSleep(u, us);
}
int x_current_time(sqlite3_vfs* v, double* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xCurrentTime(u, out);
}
int x_last_error(sqlite3_vfs* v, int n, char* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xGetLastError(u, n, out);
}
int x_current_time_int64(sqlite3_vfs* v, sqlite3_int64* out) {
  auto* u = static_cast<sqlite3_vfs*>(v->pAppData);
  return u->xCurrentTimeInt64(u, out);
}

}  // namespace

const char* batched_log_vfs() {
  static const char* name = [] () -> const char* {
    start_library();
    sqlite3_vfs* under = root();
    if (under == nullptr || under->iVersion < 2) return nullptr;
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = kFileSize + under->szOsFile;
    vfs.mxPathname = under->mxPathname;
    vfs.zName = "belmorix-batched-log";
    vfs.pAppData = under;
    vfs.xOpen = x_open;
    vfs.xDelete = x_delete;
    vfs.xAccess = x_access;
    vfs.xFullPathname = x_full_pathname;
    vfs.xDlOpen = x_dl_open;
    vfs.xDlError = x_dl_error;
    vfs.xDlSym = x_dl_sym;
    vfs.xDlClose = x_dl_close;
    vfs.xRandomness = x_randomness;
    vfs.xSleep = x_sleep;
    vfs.xCurrentTime = x_current_time;
    vfs.xGetLastError = x_last_error;
    vfs.xCurrentTimeInt64 = x_current_time_int64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
  }();
  return name;
}

}  // namespace core::sqlite
