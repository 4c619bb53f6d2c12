#pragma once
// Errors are values: an outermost context text and the error that caused it.

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace core {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The outermost text: what logs and command replies show.
  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // This error as the cause of a new one with the given context text.
  Error context(std::string outer) const& { return Error(std::move(outer), *this); }
  Error context(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

  // "outer: cause: root cause", for diagnostics.
  std::string chain() const;

  // The innermost text: for a failed file operation, the operating system's
  // own words without the paths that outer contexts add.
  const std::string& root_message() const {
    const Error* e = this;
    while (e->cause_) e = e->cause_.get();
    return e->message_;
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(std::string message, Error cause) {
  return std::unexpected(Error(std::move(message), std::move(cause)));
}

// Wraps the error of a failed result in a context text; a success passes.
template <class T>
Result<T> with_context(Result<T> r, std::string outer) {
  if (r) return r;
  return std::unexpected(std::move(r.error()).context(std::move(outer)));
}

}  // namespace core
