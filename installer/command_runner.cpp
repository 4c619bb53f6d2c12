#include "installer/command_runner.hpp"

#include <iostream>

#include "core/proc/process.hpp"

namespace belmorix_installer {

namespace fs = std::filesystem;

std::vector<fs::path> default_search_dirs() { return {"/usr/local/bin", "/opt/homebrew/bin", "/usr/bin", "/bin"}; }

std::optional<fs::path> find_command(const std::string& name, const std::vector<fs::path>& dirs) {
  for (const auto& dir : dirs) {
    fs::path candidate = dir / name;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string command_path_value(const std::optional<std::string>& own_path) {
  std::string value;
  for (const auto& dir : default_search_dirs()) value += dir.string() + ":";
  return value + own_path.value_or("");
}

void ProcessRunner::run(CommandRun run, std::function<void(bool)> done) {
  workers_.emplace_back([this, run = std::move(run), done = std::move(done)](std::stop_token stop) {
    core::proc::Options options;
    options.argv.push_back(run.program.string());
    options.argv.insert(options.argv.end(), run.args.begin(), run.args.end());
    options.env_add = {{"PATH", run.path_value}};
    options.input = core::proc::Input::inherit;
    options.out = output_to_stderr_ ? core::proc::Output::capture : core::proc::Output::inherit;
    options.err = core::proc::Output::inherit;
    options.time_limit = time_limit_;
    // npx and what it starts end with the installer, however it ends.
    options.group_dies_with_parent = true;
    auto child = core::proc::Process::start(options);
    if (!child) return done(false);
    std::optional<core::proc::ExitStatus> status;
    for (;;) {
      if (stop.stop_requested()) return;  // the child's group is stopped as it goes
      // Past the time limit this stops the group and answers.
      if ((status = child->wait(std::chrono::milliseconds(0)))) break;
      if (child->out_fd() < 0) {
        if ((status = child->wait(std::chrono::milliseconds(100)))) break;
      } else if (auto line = child->read_line(std::chrono::milliseconds(100))) {
        std::cerr << *line << '\n';
      }
    }
    // What it wrote last; a descendant that keeps the pipe open holds nothing up.
    while (auto line = child->read_line(std::chrono::milliseconds(10))) std::cerr << *line << '\n';
    done(status->success());
  });
}

}  // namespace belmorix_installer
