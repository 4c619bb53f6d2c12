#pragma once
// The first launch's PostgreSQL: its programs unpacked from the app's
// resources, its cluster made with initdb, the vector extension's files
// put in place. Each step looks for its result first and skips the work when
// it is there, so every later launch goes through them at no cost.

#include <filesystem>

#include "core/base/error.hpp"
#include "memory/postgres.hpp"

namespace neurovel::postgres {

// The folder `resources` beside the program's folder (build/resources for
// build/bin/neurovel): where postgres.tar.gz ships.
fs::path resources_beside(const fs::path& program_dir);

// Records the resources folder for extract_binaries(); the first call wins.
void init_resource_dir(const fs::path& dir);

// Unpacks <resources>/postgres.tar.gz into <data>/postgres_bin unless
// <base>/bin/postgres is there, and makes the programs executable.
core::Status extract_binaries(const Context& context = {});

// Runs initdb on <data>/postgres_data unless PG_VERSION is there, secures
// the new cluster and installs the extension files.
core::Status init_cluster(const Context& context = {});

// <base>/extension's *.control and *.sql into share/postgresql/extension,
// its *.so, *.dylib and *.dll into lib (endings as written, capitals
// differ); nothing when vector.control is in place already, a note when
// there is no such folder.
core::Status install_extension(const fs::path& base, const Context& context = {});

}  // namespace neurovel::postgres
