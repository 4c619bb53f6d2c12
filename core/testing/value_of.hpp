#pragma once
// The value of a result, or a failure of the test that asked: the error's
// whole chain is thrown, and GoogleTest reports it with the test's name.

#include <stdexcept>
#include <utility>

#include "core/base/error.hpp"

namespace core::testing {

template <class T>
T value_of(Result<T> r) {
  if (!r) throw std::runtime_error(r.error().chain());
  return std::move(*r);
}

inline void value_of(Status r) {
  if (!r) throw std::runtime_error(r.error().chain());
}

}  // namespace core::testing
