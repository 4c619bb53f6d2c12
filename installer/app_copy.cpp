/*
 * Builds a full copy of a folder in a hidden sibling of the destination and then swaps it into
 * place, so a copy that fails midway leaves the destination as it was. replace_with_copy makes the
 * sibling, and copy_entry and copy_tree_into call each other to fill it. The caller's callback may
 * then finish the copy before swap_in exchanges the two names. The sibling shares the
 * destination's parent folder because a rename cannot cross file systems. The first failure ends
 * the work and travels up as a Status naming the step, the path and the system's reason.
 */
#include "installer/app_copy.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/proc/fd.hpp"

namespace belmorix_installer {
namespace {

namespace fs = std::filesystem;

// The error number is passed in because cleanup between the failure and the message may change
// errno.
core::Status os_failure(const std::string& what, const fs::path& path, int error) {
  return core::fail(what + " " + path.string() + ": " + std::strerror(error));
}

core::Status copy_tree_into(const fs::path& source, const fs::path& target);

core::Status copy_bytes(int in, const fs::path& source, int out, const fs::path& target) {
  // In the kernel where the file system allows it (no trip through our memory).
  for (bool first = true;; first = false) {
    // Null offsets make the call use and advance both files' own positions, so each round goes on
    // where the last one stopped. One round moves at most 1 GiB; a file of 2.5 GiB takes at least
    // three, plus one that returns 0.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) {
      if (first) break;  // an empty file, or one the call cannot see into: read it plainly
      return {};
    }
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the call does not work for this pair of files. Falling back is tied
    // to the first round, when nothing has been copied yet.
    if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    return os_failure("cannot write", target, errno);
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure("cannot read", source, errno);
    if (n == 0) return {};
    // A write may take fewer bytes than offered: if 40000 of 65536 are taken, the next round
    // offers the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return os_failure("cannot write", target, errno);
      done += w;
    }
  }
}

core::Status copy_file(const fs::path& source, const fs::path& target, mode_t mode) {
  core::proc::Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return os_failure("cannot read", source, errno);
  // Owner-only until the last byte is in; the source's mode comes after.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return os_failure("cannot create", target, errno);
  core::Status copied = copy_bytes(in.get(), source, out, target);
  // The mode given to open is cut by the umask, but fchmod sets it exactly. The mask 07777 keeps
  // the permission, setuid, setgid and sticky bits and drops the file type.
  if (copied && ::fchmod(out, mode & 07777) != 0) copied = os_failure("cannot set the mode of", target, errno);
  // Some file systems report a failed write only at close, so its result counts, but it must not
  // hide an earlier error.
  if (::close(out) != 0 && copied) copied = os_failure("cannot write", target, errno);
  return copied;
}

// One entry of a tree; `target` does not exist yet, except for the top
// directory, which the caller made.
core::Status copy_entry(const fs::path& source, const fs::path& target, bool target_exists) {
  // lstat looks at a link itself, so links are copied as links and never followed out of the tree.
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) return os_failure("cannot read", source, errno);
  if (S_ISLNK(info.st_mode)) {
    std::vector<char> link(static_cast<size_t>(info.st_size) + 1);
    // readlink adds no terminating zero, so the text's length is taken from `n`.
    const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
    if (n < 0) return os_failure("cannot read", source, errno);
    if (::symlink(std::string(link.data(), static_cast<size_t>(n)).c_str(), target.c_str()) != 0)
      return os_failure("cannot create", target, errno);
    return {};
  }
  if (S_ISREG(info.st_mode)) return copy_file(source, target, info.st_mode);
  // One socket, pipe or device in the tree stops the whole copy.
  if (!S_ISDIR(info.st_mode)) return core::fail("cannot copy " + source.string() + ": not a file, folder or link");
  if (!target_exists && ::mkdir(target.c_str(), 0700) != 0) return os_failure("cannot create", target, errno);
  if (auto inner = copy_tree_into(source, target); !inner) return inner;
  // Last, so that a read-only folder could still be filled.
  if (::chmod(target.c_str(), info.st_mode & 07777) != 0) return os_failure("cannot set the mode of", target, errno);
  return {};
}

core::Status copy_tree_into(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::directory_iterator it(source, ec), end;
  if (ec) return os_failure("cannot read", source, ec.value());
  for (; it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (auto copied = copy_entry(it->path(), target / name, false); !copied) return copied;
  }
  // A failed increment also moves the iterator to the end, so only this check tells a broken
  // listing from a finished one.
  if (ec) return os_failure("cannot read", source, ec.value());
  return {};
}

// Meant for paths where another error is already being reported, so its own failure is dropped.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A fresh, hidden, private folder beside `destination`.
core::Result<fs::path> hidden_sibling(const fs::path& destination) {
  // mkdtemp replaces the six X in place and creates the folder with mode 0700. For /opt/app the
  // result is /opt/.app. followed by six characters.
  std::string pattern = (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(os_failure("cannot create a folder in", destination.parent_path(), errno).error());
  return fs::path(pattern);
}

// `fresh` takes the place of `destination`; what was there ends up at the
// name `fresh` had (or is gone, when nothing was there).
core::Status swap_in(const fs::path& fresh, const fs::path& destination) {
  struct stat info {};
  if (::lstat(destination.c_str(), &info) != 0) {
    if (errno != ENOENT) return os_failure("cannot read", destination, errno);
    if (::rename(fresh.c_str(), destination.c_str()) != 0) return os_failure("cannot create", destination, errno);
    return {};
  }
  // The exchange is one step, so there is no moment at which the destination is missing.
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return os_failure("cannot replace", destination, errno);
  // A file system without the atomic exchange: the old one steps aside first.
  auto aside = hidden_sibling(destination);
  if (!aside) return std::unexpected(aside.error());
  // The folder just made is empty, and rename lets a folder take the place of an empty one.
  if (::rename(destination.c_str(), aside->c_str()) != 0) {
    const int error = errno;
    remove_quietly(*aside);
    return os_failure("cannot replace", destination, error);
  }
  // Until this succeeds nothing stands at the destination; on failure the old one is moved back
  // before its spare name is removed.
  if (::rename(fresh.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    ::rename(aside->c_str(), destination.c_str());
    remove_quietly(*aside);
    return os_failure("cannot replace", destination, error);
  }
  // Gives the old one the name that the caller removes. If that fails it is removed here, and the
  // caller then finds nothing at that name, which remove_all does not count as an error.
  if (::rename(aside->c_str(), fresh.c_str()) != 0) remove_quietly(*aside);
  return {};
}

}  // namespace

core::Status replace_with_copy(const fs::path& source, const fs::path& destination,
                               const std::function<core::Status(const fs::path& copy)>& complete) {
  auto fresh = hidden_sibling(destination);
  if (!fresh) return std::unexpected(fresh.error());
  core::Status copied = copy_entry(source, *fresh, true);
  // The callback works on the hidden copy, so if it fails the destination has not been touched.
  if (copied && complete) copied = complete(*fresh);
  if (!copied) {
    remove_quietly(*fresh);
    return copied;
  }
  if (auto swapped = swap_in(*fresh, destination); !swapped) {
    remove_quietly(*fresh);
    return swapped;
  }
  std::error_code ec;
  // The new copy is already in place here, so an error from this point on does not mean that the
  // destination is unchanged.
  fs::remove_all(*fresh, ec);
  if (ec) return core::fail("cannot remove the older copy " + fresh->string() + ": " + ec.message());
  return {};
}

}  // namespace belmorix_installer
