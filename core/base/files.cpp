#include "core/base/files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include "core/base/unique_fd.hpp"

namespace core::files {
namespace {

Error os_error(const std::string& what, int err) { return Error(what, Error(std::strerror(err))); }

// The directory that holds `path`, also for a bare file name.
fs::path dir_of(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

constexpr std::string_view kTempMark = ".tmp.";
constexpr std::string_view kTempDigits = "0123456789abcdef";
constexpr std::size_t kTempDigitCount = 12;

std::string temp_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string s(kTempMark);
  for (std::size_t i = 0; i < kTempDigitCount; ++i) s += kTempDigits[rng() % kTempDigits.size()];
  return s;
}

// Whether `name` is `base` followed by a suffix of temp_suffix's form.
bool is_temp_of(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kTempMark)) return false;
  name.remove_prefix(kTempMark.size());
  return name.size() == kTempDigitCount && name.find_first_not_of(kTempDigits) == std::string_view::npos;
}

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error(std::strerror(errno)));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Everything left to read from `fd`, held to `limit` also when the file
// grows while it is read.
std::expected<std::string, RegularFileRefusal> read_rest(int fd, std::size_t limit) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A directory opens but does not read (EISDIR).
    if (n < 0) return std::unexpected(RegularFileRefusal{.err = errno});
    if (n == 0) return out;
    if (out.size() + static_cast<size_t>(n) > limit) return std::unexpected(RegularFileRefusal{.too_large = true});
    out.append(buf, static_cast<size_t>(n));
  }
}

// What stands at a name instead of a regular file, as a person would say it.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  const std::string what = "read " + path.string();
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error(what, errno));
  auto text = read_rest(fd.get(), std::string::npos);
  if (!text) return std::unexpected(os_error(what, text.error().err));
  return std::move(*text);
}

std::expected<std::string, RegularFileRefusal> read_regular_bytes(const fs::path& path, std::size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(RegularFileRefusal{.err = errno});
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(RegularFileRefusal{.err = errno});
  if (S_ISDIR(st.st_mode)) return std::unexpected(RegularFileRefusal{.err = EISDIR});
  if (!S_ISREG(st.st_mode)) return std::unexpected(RegularFileRefusal{.mode = st.st_mode});
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(RegularFileRefusal{.too_large = true});
  return read_rest(fd.get(), limit);
}

Result<std::optional<std::string>> read_regular_file(const fs::path& path, std::size_t limit) {
  auto bytes = read_regular_bytes(path, limit);
  if (bytes) return std::move(*bytes);
  const RegularFileRefusal& refusal = bytes.error();
  if (refusal.err == ENOENT) return std::nullopt;
  const std::string what = "read " + path.string();
  // Worded as the system's own texts are ("Is a directory"), since callers
  // show them as such beside the file's name.
  if (refusal.err != 0) return std::unexpected(os_error(what, refusal.err));
  if (refusal.too_large) return fail(what, Error("File too large: over " + std::to_string(limit) + " bytes"));
  return fail(what, Error("Is " + kind_of(refusal.mode) + ", not a regular file"));
}

namespace {

// A complete, flushed copy of `content` beside `path`, created exclusively
// with exactly `mode`.
Result<fs::path> write_temp_beside(const fs::path& path, std::string_view content, mode_t mode,
                                   const std::string& what) {
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = path;
    tmp += temp_suffix();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return std::unexpected(os_error(what, errno));
  }
  if (fd < 0) return std::unexpected(os_error(what, EEXIST));

  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(what, err));
  };
  // The umask may have narrowed the mode; set it exactly.
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (auto w = write_all(fd, content); !w) return abandon(errno ? errno : EIO);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(what, err));
  }
  return tmp;
}

// A new name lives in the directory: flush it too, or a crash can undo it.
Status sync_dir_of(const fs::path& path, const std::string& what) {
  const fs::path dir = dir_of(path);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::unexpected(os_error(what, errno));
  int synced = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  if (synced != 0) return std::unexpected(os_error(what, err));
  return {};
}

}  // namespace

Status write_atomic(const fs::path& path, std::string_view content, mode_t mode) {
  const std::string what = "write " + path.string();
  auto tmp = write_temp_beside(path, content, mode, what);
  if (!tmp) return std::unexpected(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp->c_str());
    return std::unexpected(os_error(what, err));
  }
  return sync_dir_of(path, what);
}

Status create_new_file(const fs::path& path, std::string_view content, mode_t mode) {
  const std::string what = "create " + path.string();
  auto tmp = write_temp_beside(path, content, mode, what);
  if (!tmp) return std::unexpected(tmp.error());
  // A link never replaces what is there, whatever it is (a planted symlink
  // included), and the name appears only with the whole content behind it.
  const int linked = ::link(tmp->c_str(), path.c_str());
  const int err = errno;
  ::unlink(tmp->c_str());
  if (linked != 0) return std::unexpected(os_error(what, err));
  return sync_dir_of(path, what);
}

Result<std::vector<fs::path>> remove_stale_temps(const fs::path& path) {
  const fs::path dir = dir_of(path);
  const std::string base = path.filename().string();
  std::vector<fs::path> removed;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path found = it->path();
    if (!is_temp_of(found.filename().string(), base)) continue;
    if (::unlink(found.c_str()) != 0) return std::unexpected(os_error("remove " + found.string(), errno));
    removed.push_back(found);
  }
  if (ec) return fail("list " + dir.string(), Error(ec.message()));
  return removed;
}

namespace {

// mkdir with `mode` taken as it stands: the umask may only take bits away,
// and under umask 000 it would give the world write access to a parent.
Status make_dir(const fs::path& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    std::error_code ec;
    if (err == EEXIST && fs::is_directory(path, ec)) return {};
    return std::unexpected(os_error("create directory " + path.string(), err == EEXIST ? ENOTDIR : err));
  }
  if (::chmod(path.c_str(), mode) != 0) return std::unexpected(os_error("create directory " + path.string(), errno));
  return {};
}

}  // namespace

Status create_dirs(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};
  fs::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (fs::is_directory(partial, ec)) continue;
    if (auto made = make_dir(partial, 0755); !made) return made;
  }
  return {};
}

Status create_private_dir(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};
  if (auto parents = create_dirs(path.parent_path()); !parents) return parents;
  return make_dir(path, 0700);
}

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

Status ensure_file(const fs::path& path, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != EEXIST) return std::unexpected(os_error("create " + path.string(), errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return fail("create " + path.string(), Error(path.string() + " is a symbolic link"));
  return {};
}

}  // namespace core::files
