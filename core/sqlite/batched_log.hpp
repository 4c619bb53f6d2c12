#pragma once
// A file layer under SQLite for a store's one writer: what a commit writes to
// the write-ahead log leaves in one system call instead of two per page (a
// frame's header and its page), which is most of the cost of a commit of
// many small rows. The frames are held back only until the commit is made
// visible to readers: before that, the log on disk is written out, so a
// reader never finds a frame the file does not hold yet. Durability is the
// log's own: a frame is on disk exactly when it would have been without it.

namespace core::sqlite {

// A file control (an int) on a database opened through the layer. Nonzero:
// the commits that follow leave the log unsynced, so their frames reach the
// disk with the next commit that syncs, or the next checkpoint, as under
// synchronous=NORMAL, while the connection keeps its own setting for every
// other commit. Zero: they sync as the connection says again. Only the sync
// that follows a commit's frames is left out; the log's header and the
// checkpoints sync as ever. Set outside a transaction (it takes effect at
// the commit), without the statement parse that a change of the pragma costs.
inline constexpr int kUnsyncedCommits = 0x6c6f6701;

// The name of the layer for sqlite3_open_v2 (registered on first use, on top
// of SQLite's default layer), or null when it could not be registered.
const char* batched_log_vfs();

}  // namespace core::sqlite
