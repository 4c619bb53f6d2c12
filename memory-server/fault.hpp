#pragma once
// What a store operation answers instead of a value: the HTTP status it
// stands for and its text. 503 when the database cannot be reached, 404 for
// an unknown id, 422 for a value the store refuses, 500 otherwise.

#include <expected>
#include <string>
#include <utility>

#include "core/base/error.hpp"

namespace neurovel {

struct Fault {
  int status;
  std::string message;
};

template <class T>
using Outcome = std::expected<T, Fault>;

inline std::unexpected<Fault> refuse(int status, std::string message) {
  return std::unexpected(Fault{status, std::move(message)});
}

}  // namespace neurovel
