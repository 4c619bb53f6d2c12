/*
 * Finds an update in the feed, fetches its package and puts it in place of the installed program.
 * check asks the endpoints in turn and leaves validation to parse_offer; download and install each
 * run verify before they return or write any bytes. No state is kept between these calls, so the
 * caller carries the offer and the package from one step to the next.
 */
#include "core/shell/updater.hpp"

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/base/json_reader.hpp"
#include "core/shell/minisign.hpp"
#include "core/shell/version.hpp"

namespace core::shell {
namespace {

// Built once, on the first call, and shared from then on; the language makes that initialisation
// thread-safe.
const json::RecordSchema<UpdateOffer>& offer_schema() {
  using json::field;
  using T = UpdateOffer;
  static const json::RecordSchema<T> s{"UpdateOffer",
                                       {field("version", &T::version),
                                        field("url", &T::url),
                                        field("signature", &T::signature),
                                        field("notes", &T::notes),
                                        field("pub_date", &T::pub_date)}};
  return s;
}

}  // namespace

Result<UpdateOffer> parse_offer(std::string_view text) {
  auto node = json::parse_strict(text);
  if (!node) return fail("invalid update feed", node.error());
  auto offer = offer_schema().read(*node);
  if (!offer) return fail("invalid update feed", offer.error());
  auto signature = base64::decode(offer->signature);
  if (!signature) return fail("invalid update feed: the signature is not Base64");
  // check dereferences a second parse of this string without testing it, so a version that does
  // not parse must not get past here.
  if (!Version::parse(offer->version)) return fail("invalid update feed: version " + offer->version);
  // From here on the field holds the signature file's text, the form that verify passes on. It
  // must not be decoded twice.
  offer->signature = std::move(*signature);
  return offer;
}

std::vector<std::string> Updater::endpoints() const {
  if (settings_) {
    // A setting that is missing, not a string or empty falls back to the configured endpoints.
    if (auto v = settings_->get(kEndpointSetting); v && v->is_string() && !v->get<std::string>().empty())
      return {v->get<std::string>()};
  }
  return config_.endpoints;
}

Result<std::optional<UpdateOffer>> Updater::check() const {
  auto current = Version::parse(current_);
  if (!current) return fail("the running version " + current_ + " is not a semantic version");
  auto addresses = endpoints();
  if (addresses.empty()) return fail("no update endpoint configured");
  Error last("no update endpoint answered");
  for (const auto& address : addresses) {
    auto body = fetcher_.get(address);
    if (!body) {
      // Only the latest failure is kept: with two dead endpoints, the error names the second.
      last = body.error().context("update feed " + address);
      continue;
    }
    // A blank answer is still an answer: it means no update, and later endpoints are not asked.
    if (body->find_first_not_of(" \t\r\n") == std::string::npos) return std::optional<UpdateOffer>{};
    auto offer = parse_offer(*body);
    // A malformed answer ends the search too; only a failed fetch moves on to the next endpoint.
    if (!offer) return std::unexpected(offer.error());
    // An equal version is no update either, so the running release is not offered again.
    if (*Version::parse(offer->version) <= *current) return std::optional<UpdateOffer>{};
    return std::optional<UpdateOffer>(std::move(*offer));
  }
  return std::unexpected(last);
}

Status Updater::verify(const UpdateOffer& offer, std::string_view package) const {
  auto key = minisign::public_key_from_base64(config_.pubkey);
  if (!key) return fail("the update key is unusable", key.error());
  auto verified = minisign::verify(*key, offer.signature, package);
  if (!verified) return fail("update " + offer.version + " refused", verified.error());
  return {};
}

Result<std::string> Updater::download(const UpdateOffer& offer) const {
  auto package = fetcher_.get(offer.url);
  if (!package) return fail("download of update " + offer.version, package.error());
  if (auto ok = verify(offer, *package); !ok) return std::unexpected(ok.error());
  return std::move(*package);
}

Status Updater::install(const UpdateOffer& offer, std::string_view package, const std::filesystem::path& target) const {
  // The bytes come from the caller, so the check is made here on exactly what will be written.
  if (auto ok = verify(offer, package); !ok) return ok;
  return with_context(files::write_atomic(target, package, 0755), "install update " + offer.version);
}

}  // namespace core::shell
