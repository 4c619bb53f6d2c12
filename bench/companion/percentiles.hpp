#pragma once
// One line of timings for the benchmark scripts: "<label> <p50> <p99>".

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline void print_percentiles(const char* label, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  std::printf("%s %.1f %.1f\n", label, us[us.size() / 2], us[us.size() * 99 / 100]);
}

}  // namespace bench
