/*
 * Fetches one catalogue model over HTTP and makes it appear under its final name only when the
 * whole body is on disk. download_model finds the entry, returns early if the file exists, and
 * then either joins a running download of the same destination or leads a new one. The leader runs
 * fetch, whose callbacks check the size, write the chunks and emit progress, and afterwards hands
 * its outcome to the waiting calls through InFlight. That registry is shared by the whole process
 * and guarded by its mutex.
 */
#include "dictation/speech/model_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include "core/base/log.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/service_client.hpp"

namespace murmelle::models::downloader {
namespace {
namespace fs = std::filesystem;

const core::log::Logger& downloader_log() {
  static const core::log::Logger logger("murmelle_lib::models::downloader");
  return logger;
}

// Downloads in progress by destination, so that a second request for the
// same model shares the first one's outcome instead of writing beside it.
class InFlight {
 public:
  // The outcome of a download already running, or none when the caller
  // is the one to run it (and must call finish()).
  std::optional<std::shared_future<core::Status>> join_or_lead(const std::string& key) {
    // One lock covers both the lookup and the insertion, so of several simultaneous callers
    // exactly one becomes the leader.
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(key); it != running_.end()) {
      // Counts only the calls that joined; the leader is not included.
      ++it->second.waiters;
      return it->second.outcome;
    }
    Entry entry;
    // get_future() may be called once per promise, so the shared future is taken here and copied
    // to each caller that joins.
    entry.outcome = entry.promise.get_future().share();
    running_.emplace(key, std::move(entry));
    return std::nullopt;
  }
  // Only for a key this caller leads, since the entry is used without a check. Waiters hold their
  // own shared futures, so the outcome survives the erase. The next request for the key starts
  // afresh, which means a failure is not remembered.
  void finish(const std::string& key, const core::Status& outcome) {
    std::lock_guard lock(mutex_);
    auto it = running_.find(key);
    it->second.promise.set_value(outcome);
    running_.erase(it);
  }
  std::size_t waiters(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = running_.find(key);
    return it == running_.end() ? 0 : it->second.waiters;
  }

 private:
  struct Entry {
    std::promise<core::Status> promise;
    std::shared_future<core::Status> outcome;
    std::size_t waiters = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> running_;
};

InFlight& in_flight() {
  static InFlight downloads;
  return downloads;
}

// 0 stands for no usable length: the header is missing, does not start with a number, or overflows
// 64 bits. The callers then skip progress events and rely on the cap alone.
std::uint64_t stated_length(const core::net::HttpResponse& head) {
  auto value = head.header("content-length");
  std::uint64_t length = 0;
  if (!value || std::from_chars(value->data(), value->data() + value->size(), length).ec != std::errc()) return 0;
  return length;
}

// `total` must not be 0, as it is the divisor. The sizes are rounded down to whole MiB: 1572864 of
// 3145728 bytes gives 50 percent, 1 and 3.
core::json::Json progress(std::string_view name, std::uint64_t received, std::uint64_t total) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return {{"model", name},
          {"percent", static_cast<float>(received) / static_cast<float>(total) * 100.0f},
          {"downloaded_mb", received / kMiB},
          {"total_mb", total / kMiB}};
}

// The most a model's body may hold: its catalogue size with a quarter
// more, so a host that never stops sending cannot fill the disk.
std::uint64_t body_cap(const ModelCatalogEntry& entry) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Widened to 64 bits first, because 1457 MiB times 5 no longer fits in 32. For a 75 MB model:
  // 78643200 * 5 / 4 = 98304000 bytes.
  return std::uint64_t{entry.size_mb} * kMiB * 5 / 4;
}

std::string too_long(const ModelCatalogEntry& entry, std::uint64_t limit) {
  return "Download failed: the model host sent more than " + std::to_string(limit) + " bytes for '" + entry.name +
         "'";
}

// The part file, created afresh: a stale one from an earlier run is ours
// to replace, and nothing planted at the name is written through.
core::Result<int> create_part_file(const fs::path& part) {
  std::error_code ignored;
  // A failed removal needs no report of its own: if the name is still taken, the exclusive open
  // below fails and gives the reason.
  fs::remove(part, ignored);
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return core::fail(std::strerror(errno));
  return fd;
}

core::Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::fail(std::strerror(errno));
    // write() may take fewer bytes than offered, so only the accepted part is dropped and the loop
    // goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

core::Status fetch(core::shell::EventEmitter& events, const ModelCatalogEntry& entry, const fs::path& destination,
                   std::chrono::milliseconds timeout) {
  auto client = speech::service_client();
  if (!client) return std::unexpected(client.error());
  downloader_log().info("Downloading whisper model '{}' from {}", entry.name, entry.url);

  fs::path part = destination;
  part += ".part";
  auto created = create_part_file(part);
  if (!created) return std::unexpected(created.error());
  // Held in an optional so that the descriptor can be closed at a chosen point, before the rename
  // or removal.
  std::optional<core::UniqueFd> file;
  file.emplace(*created);

  std::uint64_t total = 0;
  std::uint64_t received = 0;
  // A stated length past the cap is refused at the head; the client reads no
  // more than a stated length, so the cap bounds only a body of none.
  const std::uint64_t limit = body_cap(entry);
  // The callbacks can only answer false to stop the transfer; the reason is kept here until send()
  // has returned.
  std::optional<core::Error> write_error;
  core::net::HttpRequest request{.url = entry.url, .timeout = timeout, .max_redirects = kMaxRedirects};
  request.on_head = [&](const core::net::HttpResponse& head) {
    total = stated_length(head);
    if (total > limit) {
      write_error = core::Error("Download failed: the model host states " + std::to_string(total) +
                                " bytes for '" + entry.name + "', more than its " + std::to_string(entry.size_mb) +
                                " MB allow");
      return false;
    }
    return true;
  };
  request.on_chunk = [&](std::string_view chunk) {
    received += chunk.size();
    // Checked before writing, so a chunk that would pass the limit is not written even in part.
    if (received > limit) {
      write_error = core::Error(too_long(entry, limit));
      return false;
    }
    if (auto written = write_all(file->get(), chunk); !written) {
      write_error = written.error();
      return false;
    }
    if (total != 0) events.emit("model-download-progress", progress(entry.name, received, total));
    return true;
  };
  auto response = client->send(request);

  // The first failure in this order becomes the outcome. fsync comes last and still before the
  // rename, so the final name is not given to data that has yet to reach the disk.
  core::Status outcome;
  if (!response)
    outcome = std::unexpected(response.error());
  else if (write_error)
    outcome = std::unexpected(*write_error);
  else if (!response->ok())
    outcome = core::fail("Download failed with status: " + speech::status_with_reason(response->status));
  else if (::fsync(file->get()) != 0)
    outcome = core::fail(std::strerror(errno));
  file.reset();
  std::error_code ec;
  if (outcome) {
    // Both names are in the same directory, so the rename is a single step and no reader sees a
    // half-filled file under the final name.
    fs::rename(part, destination, ec);
    if (ec) outcome = core::fail(ec.message());
  }
  if (!outcome) {
    // Reached by every failure after the part file was created, a failed rename included.
    fs::remove(part, ec);
    return outcome;
  }
  // Sent after the rename, so a listener that asks for the model list at once finds the file. Only
  // the leading call emits events.
  events.emit("model-download-complete", {{"model", entry.name}});
  downloader_log().info("Model '{}' downloaded to {}", entry.name, core::utf8_lossy(destination.native()));
  return {};
}

}  // namespace

core::Status download_model(core::shell::EventEmitter& events, std::string_view name,
                            std::chrono::milliseconds timeout) {
  auto entries = catalog();
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
  if (entry == entries.end()) return core::fail("Unknown model: " + std::string(name));
  if (model_path(entry->name)) return {};
  // Only catalogue names get this far and all of them are plain, so the optional holds a value.
  const fs::path destination = *model_file(entry->name);

  const std::string key = destination.native();
  // get() blocks until the leader calls finish().
  if (auto running = in_flight().join_or_lead(key)) return running->get();
  core::Status outcome = fetch(events, *entry, destination, timeout);
  // Called for failures as well, since the waiters would otherwise stay blocked.
  in_flight().finish(key, outcome);
  return outcome;
}

std::size_t downloads_waiting(std::string_view name) {
  auto file = model_file(name);
  return file ? in_flight().waiters(file->native()) : 0;
}

}  // namespace murmelle::models::downloader
