#include "sidecar-kit/os_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/unique_fd.hpp"

namespace sidecar_kit {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

namespace {

std::unexpected<core::Error> os_failure(int err) {
  return core::fail(os_error_text(err), core::Error(std::strerror(err)));
}

}  // namespace

core::Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking, so a named pipe at the name reads as empty instead of
  // waiting for a writer; regular files do not care.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return os_failure(errno);
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return out;
    if (n < 0) return os_failure(errno);
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

core::Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return os_failure(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
  if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return core::fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(max_bytes >> 20) + " MiB";
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return core::fail(too_large);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure(errno);
    if (n == 0) return out;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return core::fail(too_large);
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace sidecar_kit
