#pragma once
// Debian's postgresql-15 laid out as Neurovel unpacks its own installation
// (bin, lib with libpq.so.5 beside the server's modules, share/postgresql),
// and a fresh cluster in it made the way the start-up makes one.

#include <filesystem>
#include <string>

#include "core/base/error.hpp"
#include "core/proc/process.hpp"
#include "memory/postgres.hpp"

namespace neurovel::testing {

namespace fs = std::filesystem;

inline core::Status install_debian_postgres(const fs::path& base) {
  std::error_code error;
  const fs::path debian = "/usr/lib/postgresql/15";
  fs::create_directories(base / "lib", error);
  fs::copy(debian / "bin", base / "bin", fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return core::fail("cannot copy PostgreSQL's programs: " + error.message());
  // The modules only: the bitcode for JIT is large and not needed.
  for (const auto& entry : fs::directory_iterator(debian / "lib"))
    if (entry.is_regular_file() && !fs::copy_file(entry.path(), base / "lib" / entry.path().filename(), error))
      return core::fail("cannot copy " + entry.path().string() + ": " + error.message());
  // The base is named postgres-<triple>, Debian's multiarch directory.
  const fs::path libpq = fs::path("/usr/lib") / base.filename().string().substr(std::string("postgres-").size()) /
                         "libpq.so.5";
  fs::copy_file(fs::canonical(libpq, error), base / "lib" / "libpq.so.5", error);
  if (error) return core::fail("cannot copy " + libpq.string() + ": " + error.message());
  fs::create_directories(base / "share", error);
  fs::copy("/usr/share/postgresql/15", base / "share" / "postgresql",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return core::fail("cannot copy PostgreSQL's share files: " + error.message());
  return {};
}

// initdb with the superuser `postgres` (trust), then the app's securing.
inline core::Status init_cluster() {
  auto initdb = postgres::pg_command("initdb");
  initdb.argv.insert(initdb.argv.end(), {"-D", postgres::pg_data_dir().string(), "-U", "postgres", "-A", "trust",
                                         "-E", "UTF8", "--no-locale", "--no-sync", "--no-instructions"});
  initdb.err = core::proc::Output::merge;
  auto done = core::proc::run(initdb);
  if (!done) return std::unexpected(done.error());
  if (!done->status.success()) return core::fail("initdb failed: " + done->out);
  return postgres::secure_cluster();
}

}  // namespace neurovel::testing
