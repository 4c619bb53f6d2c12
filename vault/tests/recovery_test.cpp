/*
 * Encrypts a vault password under a recovery phrase, opens it again, and then does the same
 * through a recovery file beside a vault. The first tests work on bytes in memory with
 * key_from_phrase, encrypt_password and decrypt_password, and compare exact error texts, so the
 * order of the checks inside those calls is fixed too. The RecoveryFile tests go through
 * save_recovery and restore_from_phrase, where the decrypted password must also be accepted by the
 * vault. Python helpers read what this code writes and write what it reads, so a mistake made on
 * both sides of the C++ code still shows.
 */
#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/crypto/aes_gcm.hpp"
#include "core/testing/temp_env.hpp"
#include "oracle.hpp"
#include "vault/recovery/recovery.hpp"
#include "vault/recovery/recovery_file.hpp"

namespace lockmere::recovery {
namespace {

namespace fs = std::filesystem;

// Puts a blank after each repeated word and none after the last, so words("abandon", 22, "art") is
// a phrase of 23 words. The last argument may itself hold several words: with "Abandon art" the
// same call gives 24.
std::string words(std::string_view word, int n, std::string_view last) {
  std::string s;
  for (int i = 0; i < n; ++i) (s += word) += ' ';
  return s += last;
}
// The last word of a BIP39 phrase carries the checksum, so "art" fits only this 24-word form and
// "about" the 12-word one. Both phrases are valid, which lets a test use one as the wrong phrase
// for the other's file.
const std::string k24 = words("abandon", 23, "art");
const std::string k12 = words("abandon", 11, "about");

// Turns success into "ok", so one EXPECT_EQ covers both outcomes and a failure prints the error
// text instead of just false.
std::string message(const core::Status& s) { return s ? "ok" : s.error().message(); }
template <class T>
std::string message(const core::Result<T>& r) {
  return r ? "ok" : r.error().message();
}

TEST(RecoveryPhrase, PhraseErrors) {
  // Each phrase breaks one rule: a capital letter in a list word, 24 known words with a wrong
  // checksum, 23 words, and no words. The empty phrase is reported as a count of 0, not as a
  // separate error.
  const std::pair<std::string, std::string> cases[] = {
      {words("abandon", 22, "Abandon art"), "Invalid recovery phrase: invalid word in phrase"},
      {words("abandon", 23, "abandon"), "Invalid recovery phrase: invalid checksum"},
      {words("abandon", 22, "art"), "Invalid recovery phrase: invalid number of words in phrase: 23"},
      {"", "Invalid recovery phrase: invalid number of words in phrase: 0"},
  };
  for (const auto& [phrase, error] : cases) {
    EXPECT_EQ(message(key_from_phrase(phrase)), error) << phrase;
    // Encrypting must refuse the same phrases with the same text, or a password could be stored
    // under a phrase that can never open it.
    EXPECT_EQ(message(encrypt_password("pw", phrase)), error) << phrase;
  }
}

TEST(RecoveryPhrase, BlanksBetweenWordsDoNotMatter) {
  auto file = encrypt_password("hunter2 \xe2\x9c\x93", k24);
  ASSERT_TRUE(file);
  // A 12-byte nonce, then the ciphertext, as long as the plaintext, then a 16-byte tag. The
  // password has 11 bytes: eight for "hunter2 " and three for the check mark in UTF-8.
  EXPECT_EQ(file->size(), 12u + 11u + 16u);
  std::string spread = "  " + k24 + "\n";
  // Searching from three past the last hit steps over the two leading blanks at first, and later
  // over blanks a replacement has put in, so the loop moves on to the next gap between words.
  for (std::size_t at = 0; (at = spread.find(' ', at + 3)) != std::string::npos;) spread.replace(at, 1, at % 2 ? "\n" : "   \t");
  for (const auto& phrase : {k24, spread}) EXPECT_EQ(decrypt_password(*file, phrase).value_or("?"), "hunter2 \xe2\x9c\x93");
}

TEST(RecoveryPhrase, EveryEncryptionHasItsOwnNonce) {
  auto a = encrypt_password("pw", k24), b = encrypt_password("pw", k24);
  ASSERT_TRUE(a && b);
  // The nonce is the first 12 bytes. Repeating one under the same key would break AES-GCM, and the
  // key here depends on the phrase alone, so each call needs a new nonce.
  EXPECT_NE(a->substr(0, 12), b->substr(0, 12));
  EXPECT_EQ(*decrypt_password(*a, k24), "pw");
  EXPECT_EQ(*decrypt_password(*b, k24), "pw");
  auto empty = encrypt_password("", k24);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 28u);
  // An empty password is a valid value. The "?" fallback keeps a failed decryption from looking
  // like it.
  EXPECT_EQ(decrypt_password(*empty, k24).value_or("?"), "");
}

TEST(RecoveryPhrase, DecryptionErrors) {
  auto file = encrypt_password("pw", k24).value();
  std::string flipped = file;
  // The file has 12 + 2 + 16 = 30 bytes and the tag starts at 14, so byte 20 lies in the tag and
  // authentication must fail.
  flipped[20] ^= 1;
  const std::string short_file = "Recovery file is corrupted or too short";
  const std::string incorrect = "Incorrect recovery phrase or corrupted file";
  // The rows fix the order of the checks. Twelve bytes are just a nonce and count as too short; a
  // thirteenth passes the length check, so a bad phrase is reported next, and with a good phrase
  // decryption fails. A wrong phrase and a damaged file give the same text, since GCM can't tell
  // them apart.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"", k24, short_file},
      {file.substr(0, 12), k24, short_file},
      {file.substr(0, 12), "not a phrase", short_file},  // length is checked before the phrase
      {file.substr(0, 13), k24, incorrect},
      {file.substr(0, 13), "not a phrase", "Invalid recovery phrase: invalid number of words in phrase: 3"},
      {file, k12, incorrect},  // a valid phrase, but not this file's
      {flipped, k24, incorrect},
  };
  for (const auto& [data, phrase, error] : cases) EXPECT_EQ(message(decrypt_password(data, phrase)), error) << phrase;
}

TEST(RecoveryPhrase, PlaintextMustBeUtf8) {
  auto key = key_from_phrase(k24).value();
  // The count is the length of the valid beginning of the broken sequence, and the index is where
  // it starts. In "x\xe2\x82\x28" the x is fine, e2 82 begins a three-byte character and 28 can't
  // continue it: 2 bytes from index 1. After ed only 80 to 9f may follow, so a surrogate fails
  // after 1 byte. Input that ends inside a character is called incomplete instead.
  const std::pair<std::string, std::string> cases[] = {
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xe2\x28\xa1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xe2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"ok\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& [plain, fault] : cases) {
    // Sealing directly with the phrase's key gives a file that authenticates, so the only thing
    // left to fail is the check of the plaintext.
    auto file = core::crypto::aes_gcm_seal(key, plain).value();
    EXPECT_EQ(message(decrypt_password(file, k24)), "Decryption produced invalid UTF-8: " + fault);
  }
}

// The reference BIP39 code reads our phrases and our files, and we read its.
TEST(RecoveryPhrase, AgreesWithTheReferenceImplementation) {
  core::testing::TempDir tmp;
  auto phrase = generate_mnemonic();
  ASSERT_TRUE(phrase);
  // 23 blanks separate 24 words.
  EXPECT_EQ(std::count(phrase->begin(), phrase->end(), ' '), 23);
  EXPECT_NE(*phrase, generate_mnemonic().value());
  const auto ours = tmp.path() / "ours.enc";
  ASSERT_TRUE(core::files::write_secret_file(ours, encrypt_password("p\xc3\xa4ssword", *phrase).value()));
  EXPECT_EQ(testing::python_open_recovery(ours, *phrase), "p\xc3\xa4ssword");

  const auto theirs = tmp.path() / "theirs.enc";
  ASSERT_EQ(testing::python_write_recovery(theirs, "from python", *phrase), "ok\n");
  EXPECT_EQ(decrypt_password(core::files::read_file(theirs).value(), *phrase).value_or("?"), "from python");
}

// Members are initialised in the order they are declared: dir needs tmp, and vault and file need
// dir. Moving one up would read a member that isn't built yet.
struct RecoveryFile : ::testing::Test {
  core::testing::TempDir tmp;
  fs::path dir = tmp.path() / "vault";
  VaultManager vault = VaultManager::open(dir).value();
  fs::path file = dir / "recovery.enc";
};

TEST_F(RecoveryFile, SaveBeforeTheVaultExistsThenRestore) {
  ASSERT_EQ(message(save_recovery(vault, "master pw", k24)), "ok");
  EXPECT_EQ(core::testing::file_mode(file), 0600u);
  // Saving first must not create the vault; the restore below does that, with the recovered
  // password as its master password and an empty map inside.
  EXPECT_FALSE(vault.is_initialized());
  EXPECT_EQ(testing::python_open_recovery(file, k24), "master pw");

  EXPECT_EQ(message(restore_from_phrase(vault, k12)), "Incorrect recovery phrase or corrupted file");
  EXPECT_FALSE(vault.is_unlocked());
  ASSERT_EQ(message(restore_from_phrase(vault, "\n" + k24 + "  ")), "ok");
  EXPECT_TRUE(vault.is_unlocked());
  EXPECT_EQ(testing::python_open_vault(vault.vault_file(), "master pw"), "{}");
}

TEST_F(RecoveryFile, SaveOverAnExistingVaultNeedsItsPassword) {
  ASSERT_TRUE(vault.unlock("right"));
  ASSERT_TRUE(save_recovery(vault, "right", k24));
  const auto saved = core::files::read_file(file).value();

  // Once a vault exists, the password is tried against it before the recovery file is touched.
  // Otherwise a typing error would replace a working file with one that restores nothing.
  EXPECT_EQ(message(save_recovery(vault, "wrong", k12)), "Encryption error: Wrong password or corrupt vault");
  EXPECT_EQ(core::files::read_file(file).value(), saved);
  EXPECT_EQ(message(save_recovery(vault, "right", "bad phrase")),
            "Invalid recovery phrase: invalid number of words in phrase: 2");

  // A file that another program wrote with a password the vault refuses.
  ASSERT_EQ(testing::python_write_recovery(file, "stale", k12), "ok\n");
  // The vault is still unlocked from the start of the test, so without this the last check
  // couldn't tell a refused restore from an old unlock.
  vault.lock();
  EXPECT_EQ(message(restore_from_phrase(vault, k12)), "Encryption error: Wrong password or corrupt vault");
  EXPECT_FALSE(vault.is_unlocked());
}

TEST_F(RecoveryFile, MissingOrUnwritableFile) {
  EXPECT_EQ(message(restore_from_phrase(vault, k24)),
            "No recovery file found. Recovery is only available for vaults created with a recovery phrase.");
  EXPECT_FALSE(vault.is_unlocked());
  // A directory in the file's place must come out as an I/O error, not as "No recovery file
  // found", which is kept for a path where nothing exists.
  fs::create_directory(file);
  EXPECT_EQ(message(save_recovery(vault, "pw", k24)), "Is a directory");
  EXPECT_EQ(message(restore_from_phrase(vault, k24)), "Is a directory");
  EXPECT_TRUE(fs::is_empty(file));
}

}  // namespace
}  // namespace lockmere::recovery
