/*
 * Joins the texts outermost first, following cause pointers until one is null.
 */
#include "core/base/error.hpp"

namespace core {

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* e = cause(); e != nullptr; e = e->cause()) {
    out += ": ";
    out += e->message();
  }
  return out;
}

}  // namespace core
