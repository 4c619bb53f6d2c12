#pragma once
// Tells when the bytes received so far hold one whole JSON value, so a
// message that arrives in pieces is read to its end without waiting for the
// peer to close. Each byte is looked at once: only the new bytes are
// scanned, with the string, escape and nesting state kept between pieces.
// A value that cannot start like JSON is complete at once: it can only be
// refused.

#include <cstddef>
#include <string_view>

namespace core::net {

class JsonEnd {
 public:
  void feed(std::string_view bytes);
  bool complete() const { return state_ == State::done; }

 private:
  enum class State { before, container, string, scalar, done };
  State state_ = State::before;
  bool in_string_ = false;  // inside a string within a container
  bool escaped_ = false;
  std::size_t depth_ = 0;
};

}  // namespace core::net
