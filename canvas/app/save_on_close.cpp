/*
 * Holds a window's first close request until a save or the end of the wait, whichever comes first;
 * closed_ keeps hooks_.close from running twice.
 */
#include "canvas/app/save_on_close.hpp"

namespace tessaly {

core::shell::CloseVerdict SaveOnClose::on_close_requested(std::string_view window) {
  if (waiting_) {
    // The window now goes by this verdict, so a later finish does nothing.
    closed_ = true;
    return core::shell::CloseVerdict::close;
  }
  waiting_ = true;
  hooks_.ask(window);
  hooks_.after_wait([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->finish();
  });
  return core::shell::CloseVerdict::keep;
}

void SaveOnClose::saved() {
  if (waiting_) finish();
}

void SaveOnClose::finish() {
  if (closed_) return;
  closed_ = true;
  hooks_.close();
}

}  // namespace tessaly
