#pragma once
// The inbox folder, ~/KnowledgeBase/inbox/: every text file that lands in
// it is imported as a global document without a project, within moments
// (inotify), and again on request by a scan. Files stay where they are; a
// file whose text is stored already counts as skipped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/error.hpp"
#include "knowledge-server/git_import.hpp"
#include "knowledge-server/store.hpp"

namespace thinkrel::knowledge {

struct ScanOutcome {
  std::int64_t scanned = 0;
  std::int64_t imported = 0;
  std::int64_t skipped = 0;
  std::vector<FileError> errors;
};

class Inbox {
 public:
  // Told of each document the inbox imported, with its file's name.
  using OnImport = std::function<void(const AddOutcome&, const std::string& file)>;

  // `dir` is made (with its parents) when missing.
  static core::Result<std::unique_ptr<Inbox>> open(std::filesystem::path dir, KnowledgeStore& store,
                                                   OnImport on_import = {});
  // Stops the watcher.
  ~Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Imports every file of the folder (not its subfolders or hidden files).
  core::Result<ScanOutcome> scan();
  // Starts watching: files closed after writing or moved in are imported;
  // what is there already is imported first.
  core::Status watch();

 private:
  Inbox(std::filesystem::path dir, KnowledgeStore& store, OnImport on_import)
      : dir_(std::move(dir)), store_(store), on_import_(std::move(on_import)) {}
  core::Result<ScanOutcome> import_names(const std::vector<std::string>& names);
  void watch_loop(int inotify_fd);

  std::filesystem::path dir_;
  KnowledgeStore& store_;
  OnImport on_import_;
  int stop_fd_ = -1;
  std::thread watcher_;
};

// A name the inbox leaves alone: hidden files and editors' backups.
bool ignored_in_inbox(std::string_view name);

}  // namespace thinkrel::knowledge
