#pragma once
// Test isolation: a private temporary directory, and an environment whose
// HOME and XDG directories all point inside one.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace core::testing {

// A fresh directory (mode 0700) removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at
// directories inside a TempDir for its lifetime; restores them afterwards.
class IsolatedEnv {
 public:
  IsolatedEnv();
  ~IsolatedEnv();
  IsolatedEnv(const IsolatedEnv&) = delete;
  IsolatedEnv& operator=(const IsolatedEnv&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path data_home() const { return root() / "data"; }

 private:
  TempDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets (or with none, unsets) one environment variable for its lifetime.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, std::optional<std::string> value);
  ~ScopedEnvVar();
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Mode bits (permissions only) of a file, as `stat` reports them.
unsigned file_mode(const std::filesystem::path& path);

}  // namespace core::testing
