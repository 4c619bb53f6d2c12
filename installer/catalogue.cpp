/*
 * Builds the list of installable entries the first time AppEntry::all() is called and hands out
 * the same list by reference afterwards. Ids therefore stay the same for as long as the process
 * runs, though the next run draws new ones.
 */
#include "installer/catalogue.hpp"

#include <atomic>

#include "core/crypto/random.hpp"

namespace belmorix_installer {
namespace {

// The random source failing is next to impossible; ids then stay distinct
// for the process all the same, which is all the catalogue needs of them.
std::string fresh_id() {
  // Atomic and raised before use, so concurrent callers never share a number; the first fallback
  // id is entry-1.
  static std::atomic<int> fallback{0};
  auto uuid = core::crypto::uuid_v4();
  return uuid ? *uuid : "entry-" + std::to_string(++fallback);
}

std::vector<AppEntry> build_catalogue() {
  auto entry = [](std::string name, std::string subtitle, std::optional<std::string> filename,
                  std::optional<std::string> icon, std::optional<std::vector<std::string>> command = {}) {
    return AppEntry{fresh_id(), std::move(name), std::move(subtitle), std::move(filename), std::move(icon),
                    std::move(command)};
  };
  std::vector<AppEntry> all;
  all.push_back(entry("Pellmoor", "Telemetry & agent hub", "Pellmoor", {}));
  all.push_back(entry("Tessaly", "Terminal canvas", "Tessaly", "tessaly"));
  // With neither a file name nor a command, this entry has no install work of its own.
  all.push_back(entry("Graphwick", "Metrics & health \u2014 included with Tessaly", {}, "graphwick"));
  all.push_back(entry("Murmelle", "Voice dictation", "Murmelle", {}));
  all.push_back(entry("Lockmere", "Secrets vault", "Lockmere", {}));
  all.push_back(entry("Neurovel", "Persistent memory", "Neurovel", {}));
  all.push_back(entry("Thinkrel", "Knowledge base", "Thinkrel", {}));
  // The first --yes is npx's own and answers its question before fetching a package. What follows
  // the package name, the second --yes included, is passed to the package.
  all.push_back(entry("Belmorix Quorvex", "Claude Code workflow system", {}, "belmorix-quorvex",
                      std::vector<std::string>{"npx", "--yes", "belmorix-quorvex@latest", "--claude", "--global",
                                               "--yes"}));
  return all;
}

}  // namespace

const std::vector<AppEntry>& AppEntry::all() {
  static const std::vector<AppEntry> catalogue = build_catalogue();
  return catalogue;
}

}  // namespace belmorix_installer
