#pragma once
// The overall state of an install and the status of each entry.

#include <string>

namespace belmorix_installer {

class InstallState {
 public:
  enum class Kind { installing, failed, idle, done };

  static InstallState idle() { return InstallState(Kind::idle); }
  static InstallState done() { return InstallState(Kind::done); }
  static InstallState installing(std::string app_name, int index) {
    InstallState s(Kind::installing);
    s.app_name_ = std::move(app_name);
    s.index_ = index;
    return s;
  }
  static InstallState failed(std::string message) {
    InstallState s(Kind::failed);
    s.message_ = std::move(message);
    return s;
  }

  Kind kind() const { return kind_; }
  // With `installing`: the entry's name and its 0-based place in the catalogue.
  const std::string& app_name() const { return app_name_; }
  int index() const { return index_; }
  // With `failed`: the text shown to the user.
  const std::string& message() const { return message_; }

  // The same case with equal payloads.
  bool operator==(const InstallState& other) const {
    return kind_ == other.kind_ && app_name_ == other.app_name_ && index_ == other.index_ &&
           message_ == other.message_;
  }

  // "installing <name> <index>", "failed <text>", "idle", "done".
  std::string describe() const;

 private:
  explicit InstallState(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::string app_name_;
  int index_ = 0;
  std::string message_;
};

enum class AppInstallStatus { pending, installing, done, failed };

// "pending", "installing", "done" or "failed".
const char* status_name(AppInstallStatus status);

}  // namespace belmorix_installer
