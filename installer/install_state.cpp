/*
 * Turns install states and entry statuses into short fixed words, adding the name and index, or
 * the message, where a state carries them.
 */
#include "installer/install_state.hpp"

namespace belmorix_installer {

std::string InstallState::describe() const {
  switch (kind_) {
    case Kind::installing: return "installing " + app_name_ + " " + std::to_string(index_);
    case Kind::failed: return "failed " + message_;
    case Kind::idle: return "idle";
    case Kind::done: return "done";
  }
  // Reached only by a value outside the enumeration, since the switch covers every named kind.
  return "idle";
}

const char* status_name(AppInstallStatus status) {
  switch (status) {
    case AppInstallStatus::pending: return "pending";
    case AppInstallStatus::installing: return "installing";
    case AppInstallStatus::done: return "done";
    case AppInstallStatus::failed: return "failed";
  }
  return "pending";
}

}  // namespace belmorix_installer
