/*
 * Gives a test a scratch directory and altered environment variables, and undoes both when the
 * owning object goes. Each variable's old value, or its absence, is saved before it is
 * overwritten, so overrides of one variable must end in reverse order of their start.
 */
#include "core/testing/temp_env.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

namespace core::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "belmorix-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

IsolatedEnv::IsolatedEnv() {
  const std::pair<const char*, std::filesystem::path> vars[] = {
      {"HOME", home()},
      {"XDG_DATA_HOME", data_home()},
      {"XDG_CONFIG_HOME", root() / "config"},
      {"XDG_RUNTIME_DIR", root() / "runtime"},
  };
  for (const auto& [name, dir] : vars) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv(name, dir.c_str(), 1);
  }
}

// This body runs before dir_ is destroyed, so the variables leave the directory before it is
// removed.
IsolatedEnv::~IsolatedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

// Keeps the pointer, not a copy: `name` must outlive this object.
ScopedEnvVar::ScopedEnvVar(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

ScopedEnvVar::~ScopedEnvVar() {
  if (saved_) ::setenv(name_, saved_->c_str(), 1);
  else ::unsetenv(name_);
}

unsigned file_mode(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace core::testing
