#pragma once
// Runs an entry's install command away from the main loop and reports
// whether it ended well.

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace belmorix_installer {

struct CommandRun {
  std::filesystem::path program;  // the path the lookup found
  std::vector<std::string> args;
  std::string path_value;  // PATH as the command receives it
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Starts `run`; `done` receives true exactly when it started and exited
  // with status 0. `done` may be called on any thread.
  virtual void run(CommandRun run, std::function<void(bool)> done) = 0;
};

// The folders an install command is looked for in, in order.
std::vector<std::filesystem::path> default_search_dirs();

// The first `<dir>/<name>` at which anything exists (a link counts by what
// it points to), whether executable or not; none when no folder holds one.
std::optional<std::filesystem::path> find_command(const std::string& name,
                                                  const std::vector<std::filesystem::path>& dirs);

// The search folders joined by ':', a ':', then the installer's own PATH
// (nothing when it has none).
std::string command_path_value(const std::optional<std::string>& own_path);

// The real runner: each command is a child process (its own process group,
// this process's environment with PATH replaced, standard streams shared)
// waited for on a worker thread. A command still running past `time_limit`
// is stopped and counts as failed; one still running when the runner goes
// is stopped too, and so is its whole group when the installer ends by a
// signal, SIGKILL included.
class ProcessRunner final : public CommandRunner {
 public:
  explicit ProcessRunner(std::chrono::milliseconds time_limit = std::chrono::minutes(15),
                         bool output_to_stderr = false)
      : time_limit_(time_limit), output_to_stderr_(output_to_stderr) {}
  void run(CommandRun run, std::function<void(bool)> done) override;

 private:
  std::chrono::milliseconds time_limit_;
  bool output_to_stderr_;  // its standard output goes to our standard error (headless lines stay clean)
  std::list<std::jthread> workers_;
};

}  // namespace belmorix_installer
