#include "knowledge-server/inbox.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <span>
#include <system_error>
#include <unordered_set>

#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "knowledge-server/text_file.hpp"

namespace thinkrel::knowledge {

namespace fs = std::filesystem;

namespace {

// Files read and committed per transaction: at most this many, and no more
// once their texts reach the byte bound, so that memory does not grow with
// the files of a batch (a file is at most 16 MiB).
constexpr std::size_t kInboxBatch = 1024;
constexpr std::size_t kInboxBatchBytes = 8 * 1024 * 1024;

// One batch of files as read: the documents they make and what could not be read.
struct ReadBatch {
  std::vector<NewDocument> docs;
  std::vector<std::string> names;  // of the documents
  std::vector<FileError> errors;
  std::int64_t scanned = 0;
  std::size_t consumed = 0;  // names taken from the list
};

ReadBatch read_batch(const fs::path& dir, std::span<const std::string> names) {
  ReadBatch batch;
  std::size_t bytes = 0;
  for (const auto& name : names) {
    if (batch.consumed == kInboxBatch || bytes >= kInboxBatchBytes) break;
    ++batch.consumed;
    auto text = read_text_file(dir / name);
    std::error_code ec;
    // Gone again: a writer's temporary file, renamed before it was read.
    if (!text && !fs::exists(fs::symlink_status(dir / name, ec))) continue;
    ++batch.scanned;
    if (!text) {
      batch.errors.push_back({name, text.error().message()});
      continue;
    }
    bytes += text->size();
    NewDocument doc = document_for(name, std::move(*text), "inbox");
    doc.source_path = (dir / name).string();
    batch.docs.push_back(std::move(doc));
    batch.names.push_back(name);
  }
  return batch;
}

const core::log::Logger& inbox_log() {
  static const core::log::Logger log("thinkrel-server");
  return log;
}

}  // namespace

bool ignored_in_inbox(std::string_view name) { return name.empty() || name.starts_with('.') || name.ends_with('~'); }

core::Result<std::unique_ptr<Inbox>> Inbox::open(fs::path dir, KnowledgeStore& store, OnImport on_import) {
  if (auto made = core::files::create_dirs(dir); !made) return core::fail("create the inbox " + dir.string(), made.error());
  return std::unique_ptr<Inbox>(new Inbox(std::move(dir), store, std::move(on_import)));
}

Inbox::~Inbox() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    watcher_.join();
  }
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

core::Result<ScanOutcome> Inbox::scan() {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ignored_in_inbox(name) && it->is_regular_file(ec)) names.push_back(name);
  }
  if (ec) return core::fail("read the inbox " + dir_.string() + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return import_names(names);
}

core::Result<ScanOutcome> Inbox::import_names(const std::vector<std::string>& names) {
  ScanOutcome outcome;
  const auto read_from = [&](std::size_t at) {
    return std::async(std::launch::async, read_batch, std::cref(dir_), std::span(names).subspan(at));
  };
  // The next batch is read while the store commits this one.
  std::future<ReadBatch> next;
  if (!names.empty()) next = read_from(0);
  for (std::size_t at = 0; next.valid();) {
    ReadBatch batch = next.get();
    at += batch.consumed;
    if (at < names.size()) next = read_from(at);
    outcome.scanned += batch.scanned;
    outcome.errors.insert(outcome.errors.end(), batch.errors.begin(), batch.errors.end());
    if (batch.docs.empty()) continue;
    auto added = store_.add_all(std::move(batch.docs));
    if (!added) return std::unexpected(added.error());
    for (std::size_t i = 0; i < added->size(); ++i) {
      const auto& a = (*added)[i];
      ++(a.imported ? outcome.imported : outcome.skipped);
      if (a.imported && on_import_) on_import_(a, batch.names[i]);
    }
  }
  return outcome;
}

core::Status Inbox::watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return core::fail(std::string("watch the inbox: ") + std::strerror(errno));
  if (::inotify_add_watch(fd, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    const int err = errno;
    ::close(fd);
    return core::fail("watch the inbox " + dir_.string() + ": " + std::strerror(err));
  }
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) {
    ::close(fd);
    return core::fail(std::string("watch the inbox: ") + std::strerror(errno));
  }
  watcher_ = std::thread([this, fd] {
    watch_loop(fd);
    ::close(fd);
  });
  return {};
}

void Inbox::watch_loop(int fd) {
  const auto report = [](const core::Result<ScanOutcome>& done) {
    if (!done) {
      inbox_log().error("[inbox] import failed: {}", done.error().chain());
      return;
    }
    for (const auto& e : done->errors) inbox_log().warn("[inbox] {}: {}", e.file, e.error);
  };
  // What landed while the server was not running.
  report(scan());
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      inbox_log().error("[inbox] watch ended: {}", std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    // Everything the kernel holds now, as one batch: a flood of files is
    // committed in few transactions.
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    bool overflow = false;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) overflow = true;
        if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
        std::string name(event->name);
        if (!ignored_in_inbox(name) && seen.insert(name).second) names.push_back(std::move(name));
      }
    }
    // Events were lost: the folder itself tells what is there.
    report(overflow ? scan() : import_names(names));
  }
}

}  // namespace thinkrel::knowledge
