/*
 * Checks signature verification against the real minisign program, which must be installed for the
 * fixture to work. Each fixture test gets fresh key pairs and a package in a temporary directory,
 * signs through the command line, then hands the key, the signature text and the package bytes to
 * verify(). The malformed inputs at the end are built by hand and need no program.
 */
#include "core/shell/minisign.hpp"

#include <gtest/gtest.h>

#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell::minisign {
namespace {

namespace fs = std::filesystem;

// Two key pairs and a package, signed by Debian's minisign in both formats.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      // With -W the secret key has no password, so neither this command nor the later signing
      // stops to ask for one.
      auto [code, out] = core::testing::run_command({"minisign", "-G", "-W", "-p", path(std::string(name) + ".pub"), "-s",
                                       path(std::string(name) + ".key")});
      ASSERT_EQ(code, 0) << out;
    }
    ASSERT_TRUE(files::write_atomic(dir_.path() / "package", package_, 0644));
  }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // Each call overwrites package.sig, so the returned text is what a test must keep. A read
  // failure gives an empty text, which then fails in the verification.
  std::string sign(const std::string& key, bool legacy) {
    std::vector<std::string> argv = {"minisign", "-S", "-s", path(key + ".key"), "-m", path("package"),
                                     "-x", path("package.sig"), "-t", "version 1.0.14"};
    if (legacy) argv.push_back("-l");
    auto [code, out] = core::testing::run_command(argv);
    EXPECT_EQ(code, 0) << out;
    return files::read_file(path("package.sig")).value_or("");
  }

  // A failed parse is recorded, but a default key is still returned so that the calling test can
  // run on.
  PublicKey key(const std::string& name) {
    auto k = parse_public_key(files::read_file(path(name + ".pub")).value_or(""));
    EXPECT_TRUE(k);
    return k.value_or(PublicKey{});
  }

  core::testing::TempDir dir_;
  // The literal is split because \x7f followed directly by E would be read as one longer hex
  // escape. The length 17 counts the escape byte and the 16 characters after it; the run of 'p'
  // brings the package to 100017 bytes.
  const std::string package_ = std::string("\x7f" "ELF new program\n", 17) + std::string(100000, 'p');
};

TEST_F(MinisignTest, VerifiesWhatMinisignSigned) {
  struct Case {
    const char* what;
    bool legacy;
    std::string signer, verifier;
    bool tamper_data, tamper_comment;
    std::string expected;  // trusted comment, or the error
  };
  const std::vector<Case> cases = {
      {"hashed", false, "a", "a", false, false, "version 1.0.14"},
      {"legacy", true, "a", "a", false, false, "version 1.0.14"},
      {"hashed, tampered package", false, "a", "a", true, false, "signature verification failed"},
      {"legacy, tampered package", true, "a", "a", true, false, "signature verification failed"},
      {"wrong key", false, "b", "a", false, false, "the signature was made with another key"},
      {"tampered trusted comment", false, "a", "a", false, true, "trusted comment verification failed"},
  };
  for (const auto& c : cases) {
    std::string sig = sign(c.signer, c.legacy);
    std::string data = package_;
    // Index 50 lies in the run of 'p', beyond the 17 header bytes; flipping the lowest bit turns
    // that 'p' into 'q'. Only the copy changes, so the next case signs the intact file.
    if (c.tamper_data) data[50] ^= 1;
    // The replacement has the same six characters in length and leaves the package signature
    // alone, so the failure must come from the check on the trusted comment.
    if (c.tamper_comment) sig.replace(sig.find("1.0.14"), 6, "9.9.99");
    auto r = verify(key(c.verifier), sig, data);
    EXPECT_EQ(r ? *r : r.error().message(), c.expected) << c.what;
  }
}

TEST_F(MinisignTest, AForeignKeyWithTheSameIdStillFails) {
  std::string sig = sign("a", false);
  PublicKey forged = key("b");
  // Copying the id gets the key past the "made with another key" answer, so the signature check
  // itself has to refuse it.
  forged.key_id = key("a").key_id;
  auto r = verify(forged, sig, package_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "signature verification failed");
}

TEST_F(MinisignTest, TheConfigurationFormOfTheKey) {
  const std::string file = files::read_file(path("a.pub")).value_or("");
  // The whole key file is encoded, comment line included, not just its key line. 152 characters
  // are 38 groups of four, which stand for 112 to 114 bytes.
  const std::string b64 = base64::encode(file);
  auto k = public_key_from_base64(b64);
  ASSERT_TRUE(k);
  EXPECT_TRUE(verify(*k, sign("a", false), package_));
  EXPECT_EQ(b64.size(), 152u);  // the length the applications' configurations carry
}

TEST(Minisign, MalformedInputsAreRefused) {
  struct Case {
    std::string text;
    bool is_key;
  };
  // The last key row holds a tag and an id, 10 bytes, but no key after them. The last signature
  // row has the right lengths, 2 + 8 + 64 = 74 bytes and then 64, so its unknown tag "EX" is what
  // has to be refused.
  const std::vector<Case> cases = {
      {"", true},
      {"untrusted comment: x\n", true},
      {"untrusted comment: x\nnot base64!\n", true},
      {"untrusted comment: x\n" + base64::encode("Ed" + std::string(8, 'i')) + "\n", true},
      {"", false},
      {"untrusted comment: x\nRWQ=\ntrusted comment: t\nRWQ=\n", false},
      {"untrusted comment: x\n" + base64::encode("EX" + std::string(72, 's')) + "\ntrusted comment: t\n" +
           base64::encode(std::string(64, 'g')) + "\n",
       false},
  };
  for (const auto& c : cases) {
    if (c.is_key) {
      EXPECT_FALSE(parse_public_key(c.text)) << c.text;
    } else {
      EXPECT_FALSE(verify(PublicKey{}, c.text, "data")) << c.text;
    }
  }
}

}  // namespace
}  // namespace core::shell::minisign
