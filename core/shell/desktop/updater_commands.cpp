// plugin:updater|check and |download_and_install: the shell's updater on the
// configured feed, the offer of the last check remembered for the install.

#include <mutex>

#include "core/shell/desktop/shell_command_groups.hpp"

namespace core::shell::detail {
namespace {

using json::Json;

constexpr std::string_view kProgressEvent = "updater://progress";

// The package download, told to the calling window chunk by chunk.
class ProgressFetcher final : public Fetcher {
 public:
  ProgressFetcher(HttpFetcher& inner, std::function<void(const Json&)> report)
      : inner_(inner), report_(std::move(report)) {}

  // Reports Started, then one Progress for each chunk with that chunk's size, not a running total.
  // Finished follows only on success; after a failure the caller learns of it from the returned
  // error. The total length is not known at this point, so contentLength is null.
  Result<std::string> get(const std::string& url) override {
    report_({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
    auto body = inner_.get(url, [&](std::size_t n) { report_({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); });
    if (body) report_({{"event", "Finished"}});
    return body;
  }

 private:
  HttpFetcher& inner_;
  std::function<void(const Json&)> report_;
};

// Shared by the two commands, which may run at the same time; `offer` is read and written under
// the mutex.
struct UpdateState {
  std::mutex mutex;
  std::optional<UpdateOffer> offer;  // of the last check that found one
};

// A missing date or text is left out of the object instead of being sent as null.
Json offer_json(const UpdateOffer& offer, const std::string& current) {
  Json j{{"version", offer.version}, {"currentVersion", current}};
  if (offer.pub_date) j["date"] = *offer.pub_date;
  if (offer.notes) j["body"] = *offer.notes;
  return j;
}

}  // namespace

// The commands keep `s` by reference, so it must outlive them; the state is held by shared pointer
// and lives as long as they do.
void add_updater_commands(Registrar& r, ShellServices& s) {
  auto state = std::make_shared<UpdateState>();
  // Gives the reason for refusing, or none. It has to be asked before check(), which dereferences
  // both pointers.
  auto configured = [&s]() -> std::optional<std::string> {
    if (!s.updater || !s.fetcher) return "the updater is not configured";
    return std::nullopt;
  };
  auto check = [&s, state]() -> Result<std::optional<UpdateOffer>> {
    Updater updater(*s.updater, s.identity.version, s.settings, *s.fetcher);
    auto offer = updater.check();
    if (!offer) return offer;
    std::lock_guard lock(state->mutex);
    // A check that finds no update stores none here and so clears an earlier offer. A failed check
    // has returned already and leaves the old one in place.
    state->offer = *offer;
    return offer;
  };
  r.add("plugin:updater|check", RunOn::task, [&s, configured, check](const Args&) -> CommandResult {
    if (auto no = configured()) return std::unexpected(*no);
    auto offer = check();
    if (!offer) return std::unexpected(offer.error().message());
    if (!*offer) return Json(nullptr);
    return offer_json(**offer, s.identity.version);
  });
  r.add("plugin:updater|download_and_install", RunOn::task,
        [&s, configured, check, state](const Args& a) -> CommandResult {
          if (auto no = configured()) return std::unexpected(*no);
          std::optional<UpdateOffer> offer;
          {
            // The offer is copied out and the lock released, because check() below takes the same
            // mutex and the download may be long.
            std::lock_guard lock(state->mutex);
            offer = state->offer;
          }
          if (!offer) {
            auto checked = check();
            if (!checked) return std::unexpected(checked.error().message());
            if (!*checked) return std::unexpected(std::string("no update available"));
            offer = **checked;
          }
          const std::string window = a.window();
          // Events go to the calling window, or to all listeners when the call names no window.
          ProgressFetcher progress(*s.fetcher, [&s, window](const Json& p) {
            if (window.empty())
              s.events->emit(kProgressEvent, p);
            else
              s.events->emit_to(window, kProgressEvent, p);
          });
          // This updater fetches through the reporting wrapper, while check() uses the plain
          // fetcher and so sends no progress events.
          Updater updater(*s.updater, s.identity.version, s.settings, progress);
          auto package = updater.download(*offer);
          if (!package) return std::unexpected(package.error().message());
          auto installed = updater.install(*offer, *package, s.install_target);
          if (!installed) return std::unexpected(installed.error().message());
          return Json(nullptr);
        });
}

}  // namespace core::shell::detail
