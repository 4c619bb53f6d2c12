/*
 * Hands the kit that supervises the server a context of callbacks: one builds the database
 * address, one ends leftover server processes, one decides whether a start is allowed. The sweep
 * walks the proc folder, narrowing entries by number, owner and executable before it signals.
 * Nothing is cached here, so password, token and port holder are looked up afresh on each call.
 */
#include "memory/sidecar.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <system_error>

#include "core/base/utf8.hpp"
#include "core/net/percent.hpp"
#include "memory/config.hpp"
#include "memory/postgres.hpp"
#include "sidecar-kit/tls.hpp"

namespace neurovel::sidecar {
namespace {

namespace fs = std::filesystem;

std::optional<pid_t> pid_of(const std::string& name) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be a number: "12a" stops at the "a" and is refused. Zero and negatives are
  // refused too, because kill() would take them for process groups.
  if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The process runs `program`: the same file, or, rebuilt or removed since it
// started, a file that was at the same path.
bool runs(const fs::path& exe_link, const std::optional<struct stat>& program, const fs::path& program_path) {
  struct stat exe{};
  if (program && ::stat(exe_link.c_str(), &exe) == 0 && exe.st_dev == program->st_dev &&
      exe.st_ino == program->st_ino)
    return true;
  std::error_code ec;
  std::string target = fs::read_symlink(exe_link, ec).string();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends this suffix to the exe link once the file is unlinked, so "/opt/x (deleted)" is
  // cut by ten characters to "/opt/x" and compared.
  if (ec || !target.ends_with(kDeleted)) return false;
  target.resize(target.size() - kDeleted.size());
  return target == program_path.string();
}

}  // namespace

std::string database_url() {
  return "postgresql://neurovel:" + core::net::percent_encode(neurovel::config::get_database_password()) +
         "@/neurovel?host=" + core::net::percent_encode(postgres::socket_dir().string()) + "&port=" +
         std::to_string(postgres::kPort);
}

int kill_strays(const fs::path& program, const fs::path& proc_root) {
  std::error_code ec;
  // Symlinks are resolved because the exe links hold resolved paths; the weak form also accepts a
  // program that no longer exists.
  const fs::path program_path = fs::weakly_canonical(program, ec);
  if (ec) return 0;
  std::optional<struct stat> target;
  if (struct stat st{}; ::stat(program_path.c_str(), &st) == 0) target = st;
  const uid_t me = ::geteuid();
  const pid_t self = ::getpid();
  int signalled = 0;
  for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    auto pid = pid_of(it->path().filename().string());
    if (!pid || *pid == self) continue;
    struct stat owner{};
    // A process that ended since the listing fails here and is skipped.
    if (::stat(it->path().c_str(), &owner) != 0 || owner.st_uid != me) continue;
    if (!runs(it->path() / "exe", target, program_path)) continue;
    if (::kill(*pid, SIGTERM) == 0) ++signalled;
  }
  return signalled;
}

core::Status may_start() {
  if (auto foreign = postgres::foreign_listener()) return core::fail(*foreign);
  const auto& profile = neurovel::config::profile();
  if (sidecar_kit::tls::get_token(profile).empty())
    return core::fail("no bearer token in " + core::utf8_lossy(sidecar_kit::tls::token_path(profile).string()) +
                      ": the server is not started without one");
  return {};
}

sidecar_kit::sidecar::Context context(fs::path program_dir) {
  // Built before `program_dir` is moved from below; the callback keeps its own copy.
  const fs::path program = program_dir / neurovel::config::profile().server_program;
  return {.profile = &neurovel::config::profile(),
          .program_dir = std::move(program_dir),
          .database_url = database_url,
          .kill_strays = [program] { (void)kill_strays(program); },
          .may_start = may_start};
}

}  // namespace neurovel::sidecar
