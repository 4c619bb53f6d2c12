#pragma once
// The access token of a dictation card's chat panel lives in the desktop
// keyring, one entry per card, and never in the saved board.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/os/secrets/secret_store.hpp"

namespace tessaly {

// The keyring entry's service; the card's id is its account.
inline constexpr std::string_view kChatTokenService = "com.tindleworks.tessaly.chat-token";

// An empty token deletes the card's entry (an absent one is no error).
core::Status store_chat_token(core::os::SecretStore& keychain, const std::string& card_id,
                              const std::string& token);

// None when the card has no entry.
core::Result<std::optional<std::string>> read_chat_token(core::os::SecretStore& keychain,
                                                         const std::string& card_id);

}  // namespace tessaly
