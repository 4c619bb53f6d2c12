#pragma once
// Self-update from a signed feed. The feed answers one JSON object:
//   {"version": "1.0.14", "url": "https://.../pellmoor", "signature": "<Base64 of
//    the package's minisign signature file>", "notes": "...", "pub_date": "..."}
// (an empty answer: no update). A package is installed only after its
// signature verifies against the configured public key; anything else leaves
// the installed program as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/shell/app_config.hpp"
#include "core/shell/settings_store.hpp"

namespace core::shell {

struct UpdateOffer {
  std::string version;
  std::string url;
  std::string signature;  // the signature file's text
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

Result<UpdateOffer> parse_offer(std::string_view text);

// How the updater reaches the feed and the packages; the HTTP client
// implements it.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual Result<std::string> get(const std::string& url) = 0;
};

class Updater {
 public:
  // The settings key that replaces the configured feed addresses.
  static constexpr std::string_view kEndpointSetting = "update_endpoint";

  Updater(UpdaterConfig config, std::string current_version, const SettingsStore* settings, Fetcher& fetcher)
      : config_(std::move(config)), current_(std::move(current_version)), settings_(settings), fetcher_(fetcher) {}

  // The setting when it holds an address, else the configured endpoints.
  std::vector<std::string> endpoints() const;

  // The offer when the feed has a newer version than the running one. The
  // first endpoint that answers decides.
  Result<std::optional<UpdateOffer>> check() const;

  // The package's bytes, verified.
  Result<std::string> download(const UpdateOffer& offer) const;

  // Verifies `package` and puts it in place of `target` atomically (0755).
  Status install(const UpdateOffer& offer, std::string_view package, const std::filesystem::path& target) const;

 private:
  Status verify(const UpdateOffer& offer, std::string_view package) const;

  UpdaterConfig config_;
  std::string current_;
  const SettingsStore* settings_;
  Fetcher& fetcher_;
};

}  // namespace core::shell
