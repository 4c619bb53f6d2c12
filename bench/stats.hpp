#pragma once
// The order statistics the benchmark programs print. Both take their
// samples by value and sort the copy; neither takes an empty set.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The sample at rank p * (n - 1), rounded down: 0.5 is the lower median of
// an even count, 1.0 the largest sample.
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The sample at rank n / 2: the middle one, the upper of the two middles of
// an even count.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
