#pragma once
// How an application's start that cannot be completed ends: its reason on
// standard error, and one exit status for every program of the suite.

#include <cstdio>
#include <string>

namespace core::shell {

inline constexpr int kFatalStatus = 101;

// Prints `message` as a line on standard error; returns kFatalStatus.
inline int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kFatalStatus;
}

}  // namespace core::shell
