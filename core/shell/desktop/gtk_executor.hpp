#pragma once
// Work posted from any thread to the GTK main loop (the default GLib main
// context), run there in the order posted.

#include "core/shell/executor.hpp"

namespace core::shell {

class GtkExecutor final : public Executor {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace core::shell
