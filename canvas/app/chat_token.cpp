/*
 * Keeps one token per card in the keyring, all under one service name with the card's id as the
 * account. Storing and reading check the id before they touch the keyring, so a refused id changes
 * nothing there.
 */
#include "canvas/app/chat_token.hpp"

namespace tessaly {
namespace {

// Every card has an id; an empty one would make all id-less callers share one entry.
core::Status check_card_id(const std::string& card_id) {
  if (card_id.empty()) return core::fail("chat token: the card id is empty");
  return {};
}

}  // namespace

core::Status store_chat_token(core::os::SecretStore& keychain, const std::string& card_id,
                              const std::string& token) {
  if (auto ok = check_card_id(card_id); !ok) return ok;
  const std::string service(kChatTokenService);
  // An empty token clears the card's entry instead of storing an empty secret; only a failure of
  // the removal is passed on.
  if (token.empty()) {
    auto removed = keychain.remove(service, card_id);
    if (!removed) return std::unexpected(removed.error());
    return {};
  }
  return keychain.set(service, card_id, token);
}

core::Result<std::optional<std::string>> read_chat_token(core::os::SecretStore& keychain,
                                                         const std::string& card_id) {
  if (auto ok = check_card_id(card_id); !ok) return std::unexpected(ok.error());
  return keychain.get(std::string(kChatTokenService), card_id);
}

}  // namespace tessaly
