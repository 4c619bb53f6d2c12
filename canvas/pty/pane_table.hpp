#pragma once
// The live panes by id. Its lock is held only to insert, look up or remove;
// a pane taken out is let go by the caller after the lock is released.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/pty/ring.hpp"
#include "canvas/pty/terminal.hpp"
#include "core/proc/pty.hpp"

namespace tessaly::pty {

struct Pane {
  std::shared_ptr<Terminal> terminal;
  // The pane's reader holds it too, and goes on filling it after the pane
  // is closed, until the shell's output ends.
  std::shared_ptr<Ring> ring;
  core::proc::WindowSize size;
};

class PaneTable {
 public:
  // The pane that was under `id` before, if any.
  std::optional<Pane> insert(const std::string& id, Pane pane);
  std::optional<Pane> remove(std::string_view id);
  std::optional<Pane> find(std::string_view id) const;
  // Records the size and answers the pane, when there is one.
  std::optional<Pane> resized(std::string_view id, core::proc::WindowSize size);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Pane, std::less<>> panes_;
};

}  // namespace tessaly::pty
