// Codex CLI's config.toml through the TOML writer: the hub's `otel` table
// goes in whole and comes out whole, every other table keeps its values.

#include <gtest/gtest.h>

#include "hub/app/connections/codex_toml.hpp"

namespace pellmoor::connections {
namespace {

// Checks the text functions behind the Codex settings on strings alone, without files or commands.
// with_hub_otel parses the text, puts the hub's table in and writes everything out again;
// without_otel takes the table away. The expected strings are therefore in the writer's own
// layout, and a round trip can be compared byte for byte.
const CodexOtel kHub{"https://hub.lan:4318/v1/logs", "tok", "/d/tls/server.crt"};

// What kHub turns into: the token "tok" gains the "Bearer " prefix, while the endpoint and
// certificate path go in as given.
const std::string kOtel =
    "[otel]\n"
    "environment = \"production\"\n"
    "\n"
    "[otel.exporter.otlp-http]\n"
    "endpoint = \"https://hub.lan:4318/v1/logs\"\n"
    "protocol = \"json\"\n"
    "\n"
    "[otel.exporter.otlp-http.headers]\n"
    "Authorization = \"Bearer tok\"\n"
    "\n"
    "[otel.exporter.otlp-http.tls]\n"
    "ca-certificate = \"/d/tls/server.crt\"\n";

// The user's settings as the writer puts them: what a round trip must give back.
const std::string kForeign =
    "approval_policy = \"never\"\n"
    "model = \"o3 – fast\"\n"
    "\n"
    "[profiles.fast]\n"
    "model = \"x\"\n"
    "\n"
    "[[servers]]\n"
    "args = [ \"-y\", \"pkg\" ]\n"
    "name = \"a\"\n";

TEST(CodexToml, SetsTheHubTableInPlaceOfAnyEarlierOne) {
  struct Case {
    const char* what;
    std::string text, expected;
  };
  // Top-level keys must stay above [otel], since in TOML a key after a table header belongs to
  // that table. An older table is replaced, not merged: `extra` and the grpc exporter vanish and
  // 'dev' becomes "production". Applying the hub's table twice changes nothing.
  const std::vector<Case> cases = {
      {"empty", "", kOtel},
      {"blank", " \n\n", kOtel},
      {"foreign tables", kForeign, "approval_policy = \"never\"\nmodel = \"o3 – fast\"\n\n" + kOtel +
                                       "\n[profiles.fast]\nmodel = \"x\"\n\n[[servers]]\nargs = [ \"-y\", \"pkg\" ]\n"
                                       "name = \"a\"\n"},
      {"an older otel table with more keys",
       "# mine\nmodel='o3'\n[otel]\nextra = true\nenvironment = 'dev'\n[otel.exporter.grpc]\nendpoint = 'x'\n",
       "model = \"o3\"\n\n" + kOtel},
      {"the hub's table already there", kOtel, kOtel},
  };
  for (const auto& c : cases) {
    auto text = with_hub_otel(c.text, kHub);
    ASSERT_TRUE(text) << c.what << ": " << text.error().message();
    EXPECT_EQ(*text, c.expected) << c.what;
  }
}

TEST(CodexToml, ValuesAreEscapedForTheWriter) {
  // An unescaped quote in the path would end the TOML string early, so /o"neil\x has to come out
  // as /o\"neil\\x.
  auto text = with_hub_otel("", {"https://h:4318/v1/logs", "t", "/o\"neil\\x/server.crt"});
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_NE(text->find("ca-certificate = \"/o\\\"neil\\\\x/server.crt\"\n"), std::string::npos) << *text;
}

TEST(CodexToml, ConfigureThenUnconfigureGivesBackTheUsersSettings) {
  auto configured = with_hub_otel(kForeign, kHub);
  ASSERT_TRUE(configured) << configured.error().message();
  auto removed = without_otel(*configured);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, kForeign);
  // Removing a table that is not there succeeds and leaves the text as it was.
  auto again = without_otel(kForeign);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, kForeign);
}

TEST(CodexToml, TextThatIsNotTomlIsRefusedWithTheParsersMessage) {
  struct Case {
    std::string text, error;
  };
  // Positions count from 1: "a = [" has five characters, so its end is column 6. The byte \xff
  // cannot occur in UTF-8.
  const std::vector<Case> cases = {
      {"a = [", "Error while parsing array: encountered end-of-file at line 1 column 6"},
      {"a = 1\na = 2\n", "Error while parsing key-value pair: cannot redefine existing integer 'a' at line 2 column 5"},
      {"model = \"\xff\"\n", "Encountered invalid utf-8 sequence at line 1 column 9"},
  };
  for (const auto& c : cases) {
    // Both directions parse first, so the same bad text must give the same message from either.
    for (auto result : {with_hub_otel(c.text, kHub), without_otel(c.text)}) {
      ASSERT_FALSE(result) << c.text;
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace pellmoor::connections
