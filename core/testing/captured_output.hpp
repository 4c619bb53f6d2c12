#pragma once
// Capture of the process's standard output and error, for tests that check
// what a server or a route logs.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/testing/temp_env.hpp"

namespace core::testing {

// What is written to standard output and to standard error while it lives.
class CapturedOutput {
 public:
  CapturedOutput() : out_file_(dir_.path() / "out"), err_file_(dir_.path() / "err") {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    redirect(out_file_, 1);
    redirect(err_file_, 2);
  }
  ~CapturedOutput() { restore(); }
  // What was written so far; the capture goes on.
  std::string out() const { return read(out_file_); }
  std::string err() const { return read(err_file_); }
  void restore() {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }

 private:
  static void redirect(const std::filesystem::path& file, int target) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, target);
    ::close(fd);
  }
  static std::string read(const std::filesystem::path& file) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  core::testing::TempDir dir_;
  std::filesystem::path out_file_, err_file_;
  int saved_out_ = -1, saved_err_ = -1;
};

}  // namespace core::testing
