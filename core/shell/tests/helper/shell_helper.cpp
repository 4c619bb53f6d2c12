// A second program for the shell kit's tests.
//   instance <id> <args...>   claim the single instance: the first prints
//                             "primary", then "second <launch JSON>" for the
//                             first later launch, and exits; a later launch
//                             prints "handed" and exits
//   relaunch <marker> <args...>  start again through relaunch() with
//                             "relaunched <marker> <args...>"
//   relaunched <marker> ...   write this process's arguments as JSON to <marker>
//   replace-and-relaunch <new program> <marker>  move <new program> over this
//                             executable, then relaunch with "relaunched <marker>"
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/shell/relaunch.hpp"
#include "core/shell/single_instance.hpp"

namespace shell = core::shell;

namespace {

int instance(const std::string& id, std::vector<std::string> args) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<shell::Launch> second;
  auto claim = shell::claim_instance(id, {args, std::filesystem::current_path().string()}, [&](shell::Launch l) {
    std::lock_guard lock(m);
    second = std::move(l);
    cv.notify_one();
  });
  if (!claim) {
    std::printf("error %s\n", claim.error().chain().c_str());
    return 1;
  }
  if (std::holds_alternative<shell::HandedOver>(*claim)) {
    std::printf("handed\n");
    return 0;
  }
  std::printf("primary\n");
  std::fflush(stdout);
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return second.has_value(); });
  core::json::Json j = {{"args", second->args}, {"cwd", second->cwd}};
  std::printf("second %s\n", core::json::compact(j).c_str());
  return 0;
}

int relaunch_with(std::vector<std::string> argv) {
  auto e = shell::relaunch(argv);
  std::printf("error %s\n", e.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  if (a.size() >= 3 && a[1] == "instance") return instance(a[2], {a.begin() + 3, a.end()});
  if (a.size() >= 3 && a[1] == "relaunch") {
    std::vector<std::string> next = {a[0], "relaunched"};
    next.insert(next.end(), a.begin() + 2, a.end());
    return relaunch_with(next);
  }
  if (a.size() >= 3 && a[1] == "relaunched") {
    auto own = shell::own_arguments();
    if (!own) return 1;
    std::ofstream(a[2]) << core::json::compact(core::json::Json(*own));
    return 0;
  }
  if (a.size() == 4 && a[1] == "replace-and-relaunch") {
    std::error_code ec;
    std::filesystem::rename(a[2], std::filesystem::read_symlink("/proc/self/exe"), ec);
    if (ec) return 1;
    return relaunch_with({a[0], "relaunched", a[3]});
  }
  return 2;
}
