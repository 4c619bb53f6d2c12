/*
 * Creates, saves, damages and reopens vault files through VaultStore, and has Python read and
 * write the same format. A file is a 16-byte salt, a 12-byte nonce, and the encrypted JSON map
 * with its 16-byte tag. Opening goes through stages with an error for each: looking at the file,
 * its size, decryption, then parsing. The tests check the error and also that the file, or
 * whatever stands in its place, is left as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/temp_env.hpp"
#include "oracle.hpp"
#include "vault/vault/store.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;
using core::testing::TempDir;

std::string read(const fs::path& p) { return core::files::read_file(p).value(); }
// ASSERT_TRUE returns from this helper only. The calling test goes on, though it is marked as
// failed.
void write(const fs::path& p, std::string_view bytes) { ASSERT_TRUE(core::files::write_atomic(p, bytes, 0600)); }

// Sorted because directory_iterator gives entries in no fixed order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VaultStore, CreatesAnEmptyVaultThatOthersCanOpen) {
  TempDir dir;
  const auto path = dir.path() / "vault.ks";
  {
    auto store = VaultStore::open(path, "correct horse");
    ASSERT_TRUE(store) << store.error().display();
  }
  // 16 bytes of salt, 12 of nonce, 2 for the plaintext "{}" and 16 of tag.
  EXPECT_EQ(fs::file_size(path), 46u);
  EXPECT_EQ(core::testing::file_mode(path), 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.ks"});
  EXPECT_EQ(testing::python_open_vault(path, "correct horse"), "{}");

  // The trailing blank counts: passwords are not trimmed.
  auto wrong = VaultStore::open(path, "correct horse ");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "Encryption error: Wrong password or corrupt vault");
}

TEST(VaultStore, SavesAreReadableByAnotherImplementation) {
  TempDir dir;
  const auto path = dir.path() / "vault.ks";
  auto store = VaultStore::open(path, "pw");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->store_secret("id-1", {{{"user", "ann"}, {"password", "p\xc3\xa4ss \"q\""}}}));
  const std::string first = read(path);
  ASSERT_TRUE(store->store_secret("id-2", {{{"key", "k"}}}));
  // Replacing a payload replaces its whole field map.
  ASSERT_TRUE(store->store_secret("id-1", {{{"token", "t"}}}));
  const std::string last = read(path);

  EXPECT_EQ(first.substr(0, 16), last.substr(0, 16));  // the salt stays
  EXPECT_NE(first.substr(16, 12), last.substr(16, 12));  // every save has its own nonce
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.ks"});  // no temporary file left
  auto plain = core::json::try_parse(testing::python_open_vault(path, "pw"));
  ASSERT_TRUE(plain);
  // Compared as parsed JSON, so blanks and key order in the Python output don't matter. id-1 has
  // lost user and password, because storing replaces a payload and doesn't merge it.
  EXPECT_EQ(*plain, core::json::Json::parse(R"({"id-1":{"fields":{"token":"t"}},"id-2":{"fields":{"key":"k"}}})"));
  EXPECT_EQ(store->retrieve_secret("id-1")->fields, (FieldMap{{"token", "t"}}));
  auto missing = store->retrieve_secret("id-3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Not found: id-3");
}

TEST(VaultStore, OpensAVaultWrittenByAnotherImplementation) {
  TempDir dir;
  const auto path = dir.path() / "vault.ks";
  ASSERT_EQ(testing::python_write_vault(path, R"({"a":{"fields":{"x":"1","y":"2"}},"b":{"fields":{}}})", "pw"),
            "ok\n");
  auto store = VaultStore::open(path, "pw");
  ASSERT_TRUE(store) << store.error().display();
  EXPECT_EQ(store->secrets().size(), 2u);
  EXPECT_EQ(store->retrieve_secret("a")->fields, (FieldMap{{"x", "1"}, {"y", "2"}}));
  // A secret without fields is valid and is kept.
  EXPECT_TRUE(store->retrieve_secret("b")->fields.empty());
}

// Each case derives a key, so the table stays short.
TEST(VaultStore, DamagedFilesFailWithoutBeingReplaced) {
  TempDir dir;
  const auto path = dir.path() / "vault.ks";
  ASSERT_TRUE(VaultStore::open(path, "pw"));
  const std::string good = read(path);
  // Changes a single bit in a copy; good stays whole for the next case.
  auto flipped = [&](std::size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };
  struct Case {
    std::string name, bytes, error;
  };
  // Salt and nonce take 28 bytes, so 27 is too small, while 28 gets as far as decryption and fails
  // there for lack of a tag. At 43 bytes the body has 15, one less than a tag. Byte 3 is in the
  // salt and so changes the derived key, 16 is the first byte of the nonce, and 45 is the last of
  // the tag.
  const Case cases[] = {
      {"empty", "", "Encryption error: Vault file is corrupt (too small)"},
      {"27 bytes", good.substr(0, 27), "Encryption error: Vault file is corrupt (too small)"},
      {"28 bytes", good.substr(0, 28), "Encryption error: Wrong password or corrupt vault"},
      {"43 bytes", good.substr(0, 43), "Encryption error: Wrong password or corrupt vault"},
      {"salt byte", flipped(3), "Encryption error: Wrong password or corrupt vault"},
      {"nonce byte", flipped(16), "Encryption error: Wrong password or corrupt vault"},
      {"tag byte", flipped(45), "Encryption error: Wrong password or corrupt vault"},
  };
  for (const auto& c : cases) {
    write(path, c.bytes);
    auto r = VaultStore::open(path, "pw");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
    // A damaged file must stay as found. Taking it for a new vault would overwrite data that a
    // backup or another tool might still recover.
    EXPECT_EQ(read(path), c.bytes) << c.name;
  }
}

TEST(VaultStore, PlaintextThatIsNotTheMapIsASerializationError) {
  TempDir dir;
  const auto path = dir.path() / "vault.ks";
  // The password is right in both cases, so decryption succeeds and the error comes from the
  // contents: first text that isn't JSON, then an entry without its fields.
  const std::pair<std::string, std::string> cases[] = {
      {"<html>", "Serialization error: expected value at line 1 column 1"},
      {R"({"a":{"nofields":{}}})", "Serialization error: missing field `fields`"},
  };
  for (const auto& [plaintext, error] : cases) {
    ASSERT_EQ(testing::python_write_vault(path, plaintext, "pw"), "ok\n");
    auto r = VaultStore::open(path, "pw");
    ASSERT_FALSE(r) << plaintext;
    EXPECT_EQ(r.error().display(), error);
  }
}

// Only a missing file means "new vault": anything else in the way is an
// error and nothing is written.
TEST(VaultStore, AFileThatCannotBeLookedAtIsNeverOverwritten) {
  TempDir dir;
  write(dir.path() / "plain", "not a directory");
  fs::create_directory(dir.path() / "vault.ks");
  // A lookup through a regular file fails with "Not a directory", which differs from a missing
  // file although no vault is there in either case.
  const std::pair<fs::path, std::string> cases[] = {
      {dir.path() / "plain" / "vault.ks", "IO error: Not a directory"},
      {dir.path() / "vault.ks", "IO error: Is a directory"},
  };
  for (const auto& [path, error] : cases) {
    auto r = VaultStore::open(path, "pw");
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().display(), error);
  }
  EXPECT_EQ(read(dir.path() / "plain"), "not a directory");
  EXPECT_TRUE(fs::is_empty(dir.path() / "vault.ks"));
}

TEST(VaultStore, AFailedSaveTakesTheChangeBack) {
  TempDir dir;
  const auto vault_dir = dir.path() / "v";
  fs::create_directory(vault_dir);
  const auto path = vault_dir / "vault.ks";
  auto store = VaultStore::open(path, "pw");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->store_secret("keep", {{{"v", "1"}}}));
  ASSERT_TRUE(store->store_secret("gone", {{{"v", "2"}}}));
  // The reference for the end of the test: three failed changes must leave these exact bytes.
  const std::string on_disk = read(path);

  // A file where the directory was: every save fails, whoever runs it.
  fs::rename(vault_dir, dir.path() / "away");
  write(vault_dir, "");
  // The three failing calls each need another kind of undo: the old payload goes back, a new entry
  // is dropped, and a removed one returns.
  EXPECT_EQ(store->store_secret("keep", {{{"v", "changed"}}}).error().kind(), VaultError::Kind::Io);
  EXPECT_FALSE(store->store_secret("new", {{{"v", "3"}}}));
  EXPECT_FALSE(store->remove_secret("gone"));
  // The file standing in for the directory has to go before the directory can take its name back.
  fs::remove(vault_dir);
  fs::rename(dir.path() / "away", vault_dir);

  EXPECT_EQ(read(path), on_disk);
  // Two entries mean that "new" was dropped and "gone" is back. Had memory kept a failed change,
  // the next successful save would have written it out, since each save writes the whole map.
  EXPECT_EQ(store->secrets().size(), 2u);
  EXPECT_EQ(store->retrieve_secret("keep")->fields.at("v"), "1");
  EXPECT_EQ(store->retrieve_secret("gone")->fields.at("v"), "2");
  // The same store can still save after the failures, and Python finds only "keep" with its first
  // value.
  ASSERT_TRUE(store->remove_secret("gone"));
  EXPECT_EQ(*core::json::try_parse(testing::python_open_vault(path, "pw")),
            core::json::Json::parse(R"({"keep":{"fields":{"v":"1"}}})"));
}

}  // namespace
}  // namespace lockmere
