// Reading the hub's connection record strictly, finding it, saving the
// canvas's own copy, and reading the hub's certificate out of its PEM text.

#include "canvas/hub_link/hub_config.hpp"

#include <gtest/gtest.h>

#include "canvas/hub_link/hub_cert.hpp"
#include "core/base/base64.hpp"
#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"

namespace tessaly::hub {
namespace {

// A row with reads set to false leaves api at 0, because the test returns before it compares any
// field of a refused record.
struct ConfigCase {
  const char* name;
  const char* text;
  bool reads;
  std::uint16_t api = 0;
};

class HubConfigReading : public ::testing::TestWithParam<ConfigCase> {};

// The accepted rows share one host, token and certificate, so the expected values stand here and
// the port alone comes from the row. A new accepted row has to keep those three values. The \n in
// the raw strings is a JSON escape, which the parser must turn into the real line break compared
// below.
TEST_P(HubConfigReading, AcceptsOnlyCompleteWellTypedRecords) {
  const auto& c = GetParam();
  auto config = parse_hub_config(c.text);
  ASSERT_EQ(config.has_value(), c.reads) << (config ? "read" : config.error().message());
  // A refused record holds no value, so the field checks below must not be reached for it.
  if (!c.reads) return;
  EXPECT_EQ(config->host, "10.0.0.5");
  EXPECT_EQ(config->ports.api, c.api);
  EXPECT_EQ(config->token, "t");
  EXPECT_EQ(config->cert_pem, "-----BEGIN X-----\nAA==\n");
}

// The port rows mark the edges of a 16-bit number: 0 and 65535 read, while -1 and 70000 must be
// refused instead of wrapping (70000 - 65536 would give 4464). In both rows with a repeated key
// the last value is a valid one, so a parser that quietly kept the last would accept them; the
// record has to be refused instead. Unknown keys such as otlp and note do no harm. The row names
// become part of the test names, so they hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Table, HubConfigReading,
    ::testing::Values(
        ConfigCase{"HubsOwnFileWithItsExtraKeys",
                   R"({"schema_version":1,"app":"Pellmoor","host":"10.0.0.5","ports":{"api":4001,"otlp":4318},)"
                   R"("cert_pem":"-----BEGIN X-----\nAA==\n","token":"t","note":"n"})",
                   true, 4001},
        ConfigCase{"PortZero",
                   R"({"host":"10.0.0.5","ports":{"api":0},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})", true,
                   0},
        ConfigCase{"PortAtTheTop",
                   R"({"host":"10.0.0.5","ports":{"api":65535},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   true, 65535},
        ConfigCase{"PortAboveTheRange",
                   R"({"host":"10.0.0.5","ports":{"api":70000},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"NegativePort",
                   R"({"host":"10.0.0.5","ports":{"api":-1},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"PortAsText",
                   R"({"host":"10.0.0.5","ports":{"api":"4001"},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"PortsWithoutApi",
                   R"({"host":"10.0.0.5","ports":{"otlp":4318},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"MissingToken", R"({"host":"10.0.0.5","ports":{"api":4001},"cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"MissingHost", R"({"ports":{"api":4001},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"MissingCertificate", R"({"host":"10.0.0.5","ports":{"api":4001},"token":"t"})", false},
        ConfigCase{"MissingPorts", R"({"host":"10.0.0.5","token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})", false},
        ConfigCase{
            "RepeatedHost",
            R"({"host":"a","host":"10.0.0.5","ports":{"api":4001},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
            false},
        ConfigCase{
            "RepeatedPortInsidePorts",
            R"({"host":"10.0.0.5","ports":{"api":1,"api":4001},"token":"t","cert_pem":"-----BEGIN X-----\nAA==\n"})",
            false},
        ConfigCase{"TokenAsNumber",
                   R"({"host":"10.0.0.5","ports":{"api":4001},"token":5,"cert_pem":"-----BEGIN X-----\nAA==\n"})",
                   false},
        ConfigCase{"NotAnObject", R"(["10.0.0.5"])", false}, ConfigCase{"NotJson", "{", false}),
    [](const auto& info) { return std::string(info.param.name); });

class HubConfigDiscovery : public ::testing::Test {
 protected:
  // The parent directory has to exist before the file is written. A failed assertion here leaves
  // this helper but not the calling test, which runs on with the failure recorded.
  void write(const std::filesystem::path& path, std::string_view text) {
    ASSERT_TRUE(core::files::create_dirs(path.parent_path()));
    ASSERT_TRUE(core::files::write_secret_file(path, text));
  }
  // Without the token the text is still valid JSON but an incomplete record, which is what the
  // fallback test needs. The host is pasted in unescaped, so it must not contain quotes or
  // backslashes.
  static std::string record(std::string_view host, bool with_token = true) {
    return std::string(R"({"host":")") + std::string(host) + R"(","ports":{"api":4001,"otlp":4318},"cert_pem":"c")" +
           (with_token ? R"(,"token":"t"})" : "}");
  }
  // Declared before the two paths, because members are initialised in order and both paths are
  // built from its data_home().
  core::testing::IsolatedEnv env;
  std::filesystem::path hub_file = env.data_home() / "pellmoor" / "tls" / "client_config.json";
  std::filesystem::path data_dir = env.data_home() / "com.tindleworks.tessaly";
};

// The steps build on one another: no file at all, the saved copy alone, both files, and last a hub
// file without its token. That last file still exists and parses as JSON, yet the saved copy is
// used instead of an error being returned. The differing host names show which file was read.
TEST_F(HubConfigDiscovery, TheHubsFileWinsAndAnIncompleteOneFallsBackToTheSavedCopy) {
  EXPECT_FALSE(load_hub_config(data_dir));
  write(data_dir / "hub_config.json", record("by-hand"));
  EXPECT_EQ(load_hub_config(data_dir)->host, "by-hand");
  write(hub_file, record("from-hub"));
  EXPECT_EQ(load_hub_config(data_dir)->host, "from-hub");
  write(hub_file, record("from-hub", false));
  EXPECT_EQ(load_hub_config(data_dir)->host, "by-hand");
}

TEST_F(HubConfigDiscovery, SavedCopyIsPrivateSortedAndReadsBack) {
  // The fields are given in the order host, ports, token, certificate.
  ASSERT_TRUE(save_hub_config(data_dir, {"h", {4100}, "secret", "pem\n"}));
  // Owner read and write only, since the file holds the token.
  EXPECT_EQ(core::testing::file_mode(data_dir / "hub_config.json"), 0600u);
  auto text = core::files::read_file(data_dir / "hub_config.json");
  ASSERT_TRUE(text);
  // The whole text is compared: keys in alphabetical order, two spaces of indent, the
  // certificate's line break escaped, and no newline after the closing brace.
  EXPECT_EQ(*text,
            "{\n  \"cert_pem\": \"pem\\n\",\n  \"host\": \"h\",\n  \"ports\": {\n    \"api\": 4100\n  },\n"
            "  \"token\": \"secret\"\n}");
  // This test writes no hub file into its fresh environment, so the record found here is the saved
  // copy.
  auto back = load_hub_config(data_dir);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ports.api, 4100);
  EXPECT_EQ(back->token, "secret");
}

// The maker is a plain function pointer, so the lambdas in the table cannot capture anything and
// get the certificate through their argument alone.
struct PemCase {
  const char* name;
  std::string (*make)(const std::string& body);  // from the certificate's Base64 body
  const char* error;                             // nullptr: reads as the certificate
};

// Lays the body out in lines of 64 characters, the last one shorter where needed: 100 characters
// give lines of 64 and 36, as substr stops at the end of the text. The chosen line end also
// follows the closing armour line.
std::string wrapped(const std::string& body, const char* eol) {
  std::string pem = std::string("-----BEGIN CERTIFICATE-----") + eol;
  for (std::size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + eol;
  return pem + "-----END CERTIFICATE-----" + eol;
}

class HubCertReading : public ::testing::TestWithParam<PemCase> {};

// A fresh certificate is taken apart into its bare Base64 body, the row's maker builds a new PEM
// text from it, and the reader's result is compared with the generator's own text. A layout that
// is accepted must therefore come back in the generator's layout, whatever its line ends or blank
// lines were.
TEST_P(HubCertReading, DecodesTheBodyBetweenTheArmourLines) {
  auto own = core::tls::generate_self_signed({"localhost"});
  ASSERT_TRUE(own);
  std::string body;
  for (std::string_view rest = own->cert_pem; !rest.empty();) {
    auto end = rest.find('\n');
    // Without a further line break end is npos, and substr then takes all that is left; the last
    // step of the loop empties rest and ends it.
    auto line = rest.substr(0, end);
    if (!line.starts_with("-----")) body += line;
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
  }
  auto read = read_hub_cert(GetParam().make(body));
  if (GetParam().error == nullptr) {
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(*read, own->cert_pem);
  } else {
    ASSERT_FALSE(read);
    // The outermost message is compared, which tells at which stage the text was refused.
    EXPECT_EQ(read.error().message(), GetParam().error);
  }
}

// The two messages separate bad Base64 from good Base64 that is no certificate: the encoded
// "hello" decodes and fails at the parse stage. Dropping one character leaves a length that is no
// multiple of four, and the star lies outside the Base64 alphabet, so both fail at decoding. With
// no line breaks the text is a single line that begins with the armour dashes, and the expected
// failure comes at the parse stage.
INSTANTIATE_TEST_SUITE_P(
    Table, HubCertReading,
    ::testing::Values(
        PemCase{"PlainLineFeeds", [](const std::string& b) { return wrapped(b, "\n"); }, nullptr},
        PemCase{"WindowsLineEnds", [](const std::string& b) { return wrapped(b, "\r\n"); }, nullptr},
        PemCase{"BodyOnOneLineWithBlankLines",
                [](const std::string& b) {
                  return "-----BEGIN CERTIFICATE-----\n\n" + b + "\n\n-----END CERTIFICATE-----";
                },
                nullptr},
        PemCase{"NoRealLineBreaks",
                [](const std::string& b) { return "-----BEGIN CERTIFICATE-----" + b + "-----END CERTIFICATE-----"; },
                "parse hub cert DER"},
        PemCase{"StrayCharacter", [](const std::string& b) { return wrapped("*" + b.substr(1), "\n"); },
                "decode hub cert PEM"},
        PemCase{"LastCharacterMissing", [](const std::string& b) { return wrapped(b.substr(0, b.size() - 1), "\n"); },
                "decode hub cert PEM"},
        PemCase{"BlankInsideTheBody",
                [](const std::string& b) { return wrapped(b.substr(0, 8) + " " + b.substr(8), "\n"); },
                "decode hub cert PEM"},
        PemCase{"Base64OfSomethingElse",
                [](const std::string&) { return wrapped(core::base64::encode("hello"), "\n"); }, "parse hub cert DER"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::hub
