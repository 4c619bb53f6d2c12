/*
 * Prepares the PostgreSQL installation and its cluster under the data directory, in steps that
 * each look for one marker file and return early when it exists. Unpacking needs the resources
 * folder recorded beforehand in a process-wide value behind a mutex. Making the cluster runs
 * initdb from the unpacked programs, so it has to come afterwards, and it ends by writing the
 * access settings and copying the extension files. External programs report through one helper
 * that turns their outcome into a Status, while failed permission changes on single files are
 * ignored.
 */
#include "memory/postgres_setup.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "memory/config.hpp"
#include "memory/postgres_log.hpp"

namespace neurovel::postgres {
namespace {

// Guards g_resources; extract_binaries copies the path out under it, so the lock is not held while
// tar runs.
std::mutex g_resources_lock;
std::optional<fs::path> g_resources;

// A path in double quotes, with its quotes, backslashes and control
// characters escaped: how the messages show paths.
std::string quoted(const fs::path& path) {
  std::string out = "\"";
  for (char c : core::utf8_lossy(path.string())) {
    // Unsigned, because where char is signed the bytes of a multibyte UTF-8 character are negative
    // and would pass for control characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u{";
      if (u >= 0x10) out += kHex[u >> 4];
      out += kHex[u & 0xf];
      out += '}';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

core::Status make_dirs(const fs::path& dir) {
  if (auto made = core::files::create_dirs(dir); !made) return core::fail(made.error().root_message());
  return {};
}

// The data folder and `dir` in it made 0700 whatever the umask: another user
// who could write there could replace the programs the next start runs.
core::Status make_private(const fs::path& dir) {
  for (const fs::path& each : {fs::path(config::get_data_dir()), dir})
    if (auto made = core::files::create_private_dir(each); !made) return core::fail(made.error().root_message());
  return {};
}

// tar gives the unpacked files the modes of the archive less the umask, and
// under umask 000 that leaves them writable by everyone.
void strip_write_for_others(const fs::path& tree) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    // fs::permissions follows links, so changing a link would change its target, which may lie
    // outside the tree.
    if (it->is_symlink(ec)) continue;
    // A separate error code, so that one file whose mode cannot be changed does not end the loop,
    // which stops on ec.
    std::error_code ignored;
    fs::permissions(it->path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, ignored);
  }
}

// A program's outcome as the step's: its error text, or its standard error
// after `what` when it ended badly.
core::Status ran(const core::Result<core::proc::Completed>& done, std::string_view what) {
  if (!done) return core::fail(done.error().message());
  if (!done->status.success()) return core::fail(std::string(what) + core::utf8_lossy(done->err));
  return {};
}

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
  for (auto e : endings)
    if (name.ends_with(e)) return true;
  return false;
}

}  // namespace

// Expects no trailing slash: build/bin gives build/resources, but the parent of build/bin/ is
// build/bin itself.
fs::path resources_beside(const fs::path& program_dir) { return program_dir.parent_path() / "resources"; }

void init_resource_dir(const fs::path& dir) {
  std::lock_guard lock(g_resources_lock);
  if (!g_resources) g_resources = dir;
}

core::Status extract_binaries(const Context& context) {
  const Log log(context);
  const fs::path base = pg_base_dir();
  std::error_code ec;
  if (fs::exists(base / "bin/postgres", ec)) {
    log.line("Binaries already extracted at " + quoted(base));
    return {};
  }
  std::optional<fs::path> resources;
  {
    std::lock_guard lock(g_resources_lock);
    resources = g_resources;
  }
  if (!resources) return core::fail("resource dir not initialized — call init_resource_dir first");
  const fs::path tarball = *resources / "postgres.tar.gz";
  if (!fs::exists(tarball, ec))
    return core::fail("Postgres tarball not found at " + quoted(tarball) + ". Run scripts/setup_postgres.sh first.");
  // The archive is unpacked one level above base, so its top folder must carry the name
  // pg_base_dir() computes for bin/postgres to be found there.
  const fs::path target = fs::path(config::get_data_dir()) / "postgres_bin";
  if (auto made = make_private(target); !made) return made;
  log.line("Extracting binaries from " + quoted(tarball) + " to " + quoted(target));
  core::proc::Options tar;
  tar.argv = {"tar", "-xzf", core::utf8_lossy(tarball.string()), "-C", core::utf8_lossy(target.string())};
  if (auto done = ran(core::proc::run(tar), "tar extraction failed: "); !done) return done;
  // What cannot be listed or changed is left as it is.
  for (fs::directory_iterator it(base / "bin", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // Replaces the whole mode, so the programs are executable whatever tar left; 0755 has no write
    // bit for group or others, so the pass below does not alter it.
    fs::permissions(it->path(), static_cast<fs::perms>(0755), fs::perm_options::replace, ignored);
  }
  strip_write_for_others(target);
  log.line("Extraction complete");
  return {};
}

core::Status init_cluster(const Context& context) {
  const Log log(context);
  const fs::path cluster = pg_data_dir();
  std::error_code ec;
  if (fs::exists(cluster / "PG_VERSION", ec)) {
    log.line("Data directory already initialized");
    return {};
  }
  log.line("Initializing data directory at " + quoted(cluster));
  // Comes before initdb, which accepts an existing folder only while it is empty, and the server
  // refuses a data folder that is open to everyone.
  if (auto made = make_private(cluster); !made) return made;
  auto initdb = pg_command("initdb");
  // The trust rules initdb writes here last only until secure_cluster() below replaces
  // pg_hba.conf; no server is started in between.
  initdb.argv.insert(initdb.argv.end(), {"--pgdata", core::utf8_lossy(cluster.string()), "--auth=trust",
                                         "--username=postgres", "--encoding=UTF8", "--locale=C"});
  if (auto done = ran(core::proc::run(initdb), "initdb failed: "); !done) return done;
  log.line("initdb succeeded");
  if (auto secured = secure_cluster(); !secured) return secured;
  return install_extension(pg_base_dir(), context);
}

core::Status install_extension(const fs::path& base, const Context& context) {
  const Log log(context);
  const fs::path source = base / "extension", target = base / "share/postgresql/extension";
  std::error_code ec;
  if (fs::exists(target / "vector.control", ec)) return {};
  if (!fs::exists(source, ec)) {
    log.line("pgvector extension files not found at " + quoted(source) +
             " — skipping install. Run the CI build script to populate bundled extensions.");
    return {};
  }
  log.line("Installing pgvector extension files");
  if (auto made = make_dirs(target); !made) return made;
  // Opened outside the loop so that a folder that cannot be read is reported instead of looking
  // like an empty one.
  fs::directory_iterator it(source, ec);
  if (ec) return core::fail(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return core::fail(ec.message());
    const std::string name = core::utf8_lossy(it->path().filename().string());
    fs::path to;
    // Sorted by ending: vector.control goes to the share folder and vector.so to lib; a file with
    // another ending is skipped.
    if (ends_with_any(name, {".control", ".sql"})) to = target / it->path().filename();
    else if (ends_with_any(name, {".so", ".dylib", ".dll"})) to = base / "lib" / it->path().filename();
    else continue;
    // Overwriting lets a repeated run replace files that an interrupted one already copied.
    fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec);
    if (ec) return core::fail(ec.message());
  }
  // A failed increment also turns the iterator into the end one, so the loop stops without
  // reaching its own check and the error is reported here.
  if (ec) return core::fail(ec.message());
  log.line("pgvector installed successfully");
  return {};
}

}  // namespace neurovel::postgres
