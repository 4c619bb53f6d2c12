#pragma once
// The runtime's "[postgres] " lines: all of them, progress included, on
// standard error, or wherever a test's context sends them.

#include <cstdio>
#include <string>
#include <string_view>

#include "memory/postgres.hpp"

namespace neurovel::postgres {

class Log {
 public:
  explicit Log(const Context& context) : context_(context) {}
  void line(std::string_view text) const {
    std::string out = "[postgres] " + std::string(text) + "\n";
    if (context_.write_error) {
      context_.write_error(out);
    } else {
      std::fwrite(out.data(), 1, out.size(), stderr);
      std::fflush(stderr);
    }
  }

 private:
  const Context& context_;
};

}  // namespace neurovel::postgres
