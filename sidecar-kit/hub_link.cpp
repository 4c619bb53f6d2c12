/*
 * Finds the link to the events hub, talks to the hub through it, and changes the stored link.
 * resolve() picks the stored link or the detected one, and client_of() turns it into a client for
 * the health test and the event list. The commands that change the link write the settings first
 * and then call the restart they were given, so that what is restarted can read the new values.
 * Nothing is remembered here: the link is resolved anew for each request.
 */
#include "sidecar-kit/hub_link.hpp"

#include "core/base/token_preview.hpp"
#include "core/base/utf8.hpp"
#include "core/hub/client_config.hpp"
#include "sidecar-kit/config.hpp"
#include "sidecar-kit/json_answer.hpp"

namespace sidecar_kit::hub_link {
namespace {

using core::json::OrderedJson;

// What resolve() found, before a client exists. The token may be empty when the caller did not ask
// for one.
struct Link {
  std::string host;
  std::string token;
  std::string cert_pem;
};

// A stored host wins: its certificate from the stored path, or the hub's
// own when no path is stored. A link for the health test alone may do
// without a token where the profile says so.
core::Result<Link> resolve(const Profile& profile, bool token_needed) {
  // Once a host is stored, detection is not tried: a bad certificate or a missing token ends in an
  // error, not in the detected link.
  if (auto host = config::get_pellmoor_host(profile)) {
    auto cert = core::hub::manual_link_certificate(config::get_pellmoor_cert_path(profile).value_or(""));
    if (!cert) return std::unexpected(std::move(cert.error()));
    auto token = config::get_pellmoor_token(profile);
    if (!token && token_needed) return core::fail(config::kNotConfigured);
    return Link{std::move(*host), token.value_or(""), std::move(*cert)};
  }
  auto detected = config::auto_detect_pellmoor(profile);
  // Detected texts may be present but empty, so where a token is needed an empty one counts as not
  // configured.
  if (!detected || (token_needed && (detected->host.empty() || detected->token.empty())))
    return core::fail(config::kNotConfigured);
  return Link{std::move(detected->host), std::move(detected->token), std::move(detected->cert_pem)};
}

// Takes the result of resolve() as it is and passes its error on, so callers can nest the two
// calls.
core::Result<ResolvedLink> client_of(const Profile& profile, core::Result<Link> link, std::size_t reply_cap) {
  if (!link) return std::unexpected(std::move(link.error()));
  // Host and token are not moved here, because the returned link takes them afterwards; the
  // certificate is not needed again.
  auto client = core::hub::HubClient::create(
      {.host = link->host, .port = kEventsPort, .token = link->token, .cert_pem = std::move(link->cert_pem)},
      {.health = profile.hub_timeout,
       .post_event = profile.hub_timeout,
       .request = profile.hub_timeout,
       .reply_cap = reply_cap});
  if (!client) return core::fail("unusable Pellmoor certificate: " + client.error().message());
  return ResolvedLink{std::move(link->host), std::move(link->token), std::move(*client)};
}

}  // namespace

core::Result<ResolvedLink> pellmoor_client(const Profile& profile) {
  // An event list can be long, hence its own reply limit; the health test makes do with the
  // default one.
  return client_of(profile, resolve(profile, true), core::hub::kEventListReplyCap);
}

std::string token_preview(std::string_view token) { return core::token_preview(token, 32); }

OrderedJson link_info(const Profile& profile) {
  // Follows the same order as resolve(), stored before detected. The branches fill the same keys
  // in the same order, with null for what is unknown, so the page can count on each key.
  // "configured" says that a host was found, not that the hub answers or that a token is stored.
  OrderedJson info;
  if (auto host = config::get_pellmoor_host(profile)) {
    auto cert = config::get_pellmoor_cert_path(profile);
    auto token = config::get_pellmoor_token(profile);
    info["auto_detected"] = false;
    info["cert_path"] = cert ? OrderedJson(*cert) : OrderedJson(nullptr);
    info["configured"] = true;
    info["host"] = *host;
    info["token_preview"] = token ? OrderedJson(token_preview(*token)) : OrderedJson(nullptr);
  } else if (auto detected = config::auto_detect_pellmoor(profile)) {
    info["auto_detected"] = true;
    info["cert_path"] = nullptr;
    info["configured"] = true;
    info["host"] = detected->host;
    info["token_preview"] = token_preview(detected->token);
  } else {
    info["auto_detected"] = false;
    info["cert_path"] = nullptr;
    info["configured"] = false;
    info["host"] = nullptr;
    info["token_preview"] = nullptr;
  }
  return info;
}

bool check_pellmoor_health(const Profile& profile) {
  // A missing link, an unusable certificate, a failed request and a status that is not a success
  // all come out as false.
  auto link = client_of(profile, resolve(profile, profile.hub_test_needs_token), core::net::kDefaultReplyCap);
  if (!link) return false;
  auto answer = link->client.health();
  return answer && answer->ok();
}

core::Result<OrderedJson> get_hub_recent_events(const Profile& profile, std::optional<std::uint32_t> limit) {
  auto link = pellmoor_client(profile);
  if (!link) return std::unexpected(std::move(link.error()));
  // The query names this app as the source and asks for 10 events when no limit is given.
  const core::hub::RecentEvents query{.source_app = profile.display_name, .limit = limit.value_or(10)};
  // The hub's answer whatever its status, read as the kit reads its servers'.
  return json_answer(link->client.http(), link->client.request("GET", link->client.recent_events_path(query)));
}

core::Status save_pellmoor_config(const Profile& profile, const Restart& restart, const std::string& host,
                                  const std::string& cert_path, const std::string& token) {
  // Checked before saving, so a refused link leaves the settings as they were and restarts
  // nothing. If the restart itself fails, the new link is already saved.
  if (auto usable = core::hub::check_manual_link(host, cert_path); !usable) return usable;
  if (auto saved = config::save_pellmoor(profile, host, cert_path, token); !saved) return saved;
  return restart();
}

core::Status clear_pellmoor_config(const Profile& profile, const Restart& restart) {
  // Erasing a key that is absent does nothing, so clearing twice is harmless. Without a stored
  // host, resolve() goes back to detection, and a certificate file kept earlier stays on disk.
  auto value = config::load_config_file(profile);
  if (value.is_object())
    for (const char* key : {"pellmoor_host", "pellmoor_cert_path", "pellmoor_token"}) value.erase(key);
  if (auto written = config::write_config(profile, value); !written) return written;
  return restart();
}

core::Result<OrderedJson> reimport_pellmoor_config(const Profile& profile, const Restart& restart) {
  auto detected = config::auto_detect_pellmoor(profile);
  if (!detected) return core::fail("client_config.json not found at " + core::hub::client_config_dir_text());
  // The certificate is kept before the settings are saved, so the path they name already has its
  // file.
  auto path = config::keep_hub_cert(profile, *detected);
  if (!path) return std::unexpected(std::move(path.error()));
  // JSON text must be UTF-8, so bytes of the path that are not are replaced; the settings and the
  // answer carry the same text.
  const std::string path_text = core::utf8_lossy(*path);
  // From here on the link counts as stored: link_info() reports it with "auto_detected" false, and
  // later changes in the hub's own file are not picked up until the next import.
  if (auto saved = config::save_pellmoor(profile, detected->host, path_text, detected->token); !saved)
    return std::unexpected(std::move(saved.error()));
  if (auto restarted = restart(); !restarted) return std::unexpected(std::move(restarted.error()));
  OrderedJson answer;
  answer["host"] = detected->host;
  answer["cert_path"] = path_text;
  answer["token_preview"] = token_preview(detected->token);
  return answer;
}

}  // namespace sidecar_kit::hub_link
