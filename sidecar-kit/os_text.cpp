/*
 * Reads whole files and turns failures into the texts the commands show. Both readers pass system
 * errors through os_failure(), which puts the numbered text in front and keeps the system's bare
 * words as the cause.
 */
#include "sidecar-kit/os_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/files.hpp"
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
    // Each read appends up to 64 KiB until one returns 0; a signal's interruption repeats the
    // read.
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A pipe whose writer has sent nothing more ends the read with what has arrived, not with an
    // error.
    if (n < 0 && errno == EAGAIN) return out;
    if (n < 0) return os_failure(errno);
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

core::Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = core::files::read_regular_bytes(path, max_bytes);
  if (bytes) return std::move(*bytes);
  const core::files::RegularFileRefusal& refusal = bytes.error();
  if (refusal.err != 0) return os_failure(refusal.err);
  // The shift rounds down to whole MiB: a limit of 10485760 bytes reads "10 MiB".
  if (refusal.too_large) return core::fail("larger than " + std::to_string(max_bytes >> 20) + " MiB");
  return core::fail("not a regular file");
}

}  // namespace sidecar_kit
