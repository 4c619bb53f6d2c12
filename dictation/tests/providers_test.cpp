// The cloud providers and their dispatch against a stand-in for each
// service over HTTPS, trusted through MURMELLE_CA_FILE.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/files.hpp"
#include "core/net/multipart.hpp"
#include "core/shell/command_table.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/commands/speech_commands.hpp"
#include "dictation/speech/cloud_provider.hpp"
#include "dictation/speech/transcribe.hpp"
#include "dictation/speech/wav.hpp"
#include "tests/fakes/fake_peer.hpp"

namespace murmelle::speech {
namespace {

using namespace std::chrono_literals;
using core::testing::ScopedEnvVar;
using fakes::FakeRoute;

const std::vector<float> kSamples = {0.0f, 0.5f, -0.5f, 1.0f};


// One stand-in service whose certificate the providers trust, reached by
// every provider's base-URL variable.
class ServicePeer {
 public:
  // Failures are thrown because a constructor has no result to return and ASSERT macros cannot be
  // used in one. The peer has to start first, since the certificate and base URL below are read
  // from it. Members are destroyed in reverse order, so the variables go first, then the peer,
  // then the environment whose root holds the certificate.
  explicit ServicePeer(std::vector<FakeRoute> routes) {
    auto started = fakes::FakePeer::start(std::move(routes), fakes::Scheme::https);
    if (!started) throw std::runtime_error(started.error().chain());
    peer_ = std::move(*started);
    auto ca = env_.root() / "peer.pem";
    if (!core::files::write_atomic(ca, peer_->cert_pem(), 0600)) throw std::runtime_error("write peer.pem");
    vars_.emplace_back(std::make_unique<ScopedEnvVar>("MURMELLE_CA_FILE", ca.string()));
    // The URLs end in a slash while the expected request targets begin with a single one, so a
    // provider has to join base and path without doubling it.
    for (const char* name : {"MURMELLE_OPENAI_URL", "MURMELLE_GROQ_URL", "MURMELLE_DEEPGRAM_URL"})
      vars_.emplace_back(std::make_unique<ScopedEnvVar>(name, peer_->base_url() + "/"));
  }
  fakes::FakePeer& peer() { return *peer_; }

 private:
  core::testing::IsolatedEnv env_;
  std::unique_ptr<fakes::FakePeer> peer_;
  std::vector<std::unique_ptr<ScopedEnvVar>> vars_;
};

Settings with_provider(std::string provider, std::string language = "auto") {
  Settings settings;
  settings.speechProvider = std::move(provider);
  settings.language = std::move(language);
  return settings;
}

// Gives the same key whatever provider id it is asked for. The key is captured by copy, so the
// loader can outlive the argument.
KeyLoader keys_giving(std::string key) {
  return [key](std::string_view) { return std::optional<std::string>(key); };
}

// Tests that use this check the upload against audio::encode_wav_bytes, not the WAV layout itself.
std::string wav_of(const std::vector<float>& samples) { return *audio::encode_wav_bytes(samples); }

TEST(CloudProviders, FormUploadsCarryTheFourPartsInOrderWithTheBearerKey) {
  struct Case {
    std::string provider;
    std::string path;
    std::string model;
  } cases[] = {
      {"openai", "/v1/audio/transcriptions", "whisper-1"},
      {"groq", "/openai/v1/audio/transcriptions", "whisper-large-v3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    // The padded text and the extra key x test two things at once: spaces must reach the caller
    // untrimmed, and unknown keys in the answer are ignored. A new peer per case keeps the
    // expected request count at one.
    ServicePeer service({{.method = "POST", .path = c.path, .body = R"({"text":" Hello there. ","x":1})"}});
    auto text = transcribe(with_provider(c.provider), kSamples, keys_giving("sk-" + c.provider));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, " Hello there. ");  // unchanged

    auto seen = service.peer().requests();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(seen[0].header("Authorization"), nullptr);
    EXPECT_EQ(*seen[0].header("Authorization"), "Bearer sk-" + c.provider);
    auto parts = core::net::read_multipart(*seen[0].header("Content-Type"), seen[0].body);
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_EQ(parts->size(), 4u);
    EXPECT_EQ((*parts)[0].name, "file");
    EXPECT_EQ((*parts)[0].filename, "audio.wav");
    EXPECT_EQ((*parts)[0].content_type, "audio/wav");
    EXPECT_EQ((*parts)[0].data, wav_of(kSamples));
    EXPECT_EQ((*parts)[1].name, "model");
    EXPECT_EQ((*parts)[1].data, c.model);
    EXPECT_EQ((*parts)[2].name, "language");
    EXPECT_EQ((*parts)[2].data, "auto");
    EXPECT_EQ((*parts)[3].name, "response_format");
    EXPECT_EQ((*parts)[3].data, "json");
  }
}

TEST(CloudProviders, DeepgramGetsTheWavItselfWithTheLanguageInItsQuery) {
  struct Case {
    std::string language;
    std::string query;
  } cases[] = {
      {"auto", "model=nova-2&language=auto&punctuate=true"},
      {"", "model=nova-2&language=&punctuate=true"},
      // A setting cannot add parameters of its own.
      {"en&model=x", "model=nova-2&language=en%26model%3Dx&punctuate=true"},
  };
  // The query is compared as the raw target, so both its parameter order and its escaping count.
  // For en&model=x the & becomes %26 and the = becomes %3D, which leaves one language value and a
  // single model parameter, nova-2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ServicePeer service({{.method = "POST",
                          .path = "/v1/listen",
                          .body = R"({"results":{"channels":[{"alternatives":[{"transcript":"first"},)"
                                  R"({"transcript":"second"}]},{"alternatives":[{"transcript":"other"}]}]}})"}});
    auto text = transcribe(with_provider("deepgram", c.language), kSamples, keys_giving("dg-key"));
    ASSERT_TRUE(text) << text.error().message();
    // The answer holds three transcripts; the one expected is the first alternative of the first
    // channel, and neither "second" nor "other" is appended to it.
    EXPECT_EQ(*text, "first");
    auto seen = service.peer().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/v1/listen?" + c.query);
    EXPECT_EQ(*seen[0].header("Authorization"), "Token dg-key");
    EXPECT_EQ(*seen[0].header("Content-Type"), "audio/wav");
    EXPECT_EQ(seen[0].body, wav_of(kSamples));
  }
}

// Separates an answer with nothing recognised in it from one of the wrong shape. Missing results
// or a missing transcript fails, while an empty channel list or an empty first list of
// alternatives succeeds; in that last case the "later" transcript of the second channel is not
// used instead.
TEST(CloudProviders, AnswersAreReadStrictly) {
  struct Case {
    std::string name;
    std::string provider;
    std::string path;
    std::string body;
    std::optional<std::string> text;  // none: a decode failure
  } cases[] = {
      {"openai without text", "openai", "/v1/audio/transcriptions", R"({"transcript":"x"})", std::nullopt},
      {"groq text not a string", "groq", "/openai/v1/audio/transcriptions", R"({"text":5})", std::nullopt},
      {"openai not json", "openai", "/v1/audio/transcriptions", "<html>", std::nullopt},
      {"deepgram no channels", "deepgram", "/v1/listen", R"({"results":{"channels":[]}})", ""},
      {"deepgram first channel empty", "deepgram", "/v1/listen",
       R"({"results":{"channels":[{"alternatives":[]},{"alternatives":[{"transcript":"later"}]}]}})", ""},
      {"deepgram without results", "deepgram", "/v1/listen", R"({"metadata":{}})", std::nullopt},
      {"deepgram transcript missing", "deepgram", "/v1/listen",
       R"({"results":{"channels":[{"alternatives":[{"confidence":1}]}]}})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServicePeer service({{.method = "POST", .path = c.path, .body = c.body}});
    auto text = transcribe(with_provider(c.provider), kSamples, keys_giving("k"));
    // This asks whether the optional holds a value, so a case that expects an empty text still
    // takes the success branch.
    if (c.text) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(*text, *c.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_TRUE(text.error().message().starts_with("error decoding response body: ")) << text.error().message();
    }
  }
}

// The message is built from service name, status code, reason phrase and body: status 429 with the
// body "slow down" gives "Groq API error 429 Too Many Requests: slow down". With no body the colon
// and space remain. The whole message is compared, so the key that was sent cannot appear in it
// either.
TEST(CloudProviders, RefusalsNameTheServiceTheStandardStatusAndTheBody) {
  struct Case {
    std::string provider;
    std::string path;
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {"openai", "/v1/audio/transcriptions", 401, "bad key", "OpenAI API error 401 Unauthorized: bad key"},
      {"groq", "/openai/v1/audio/transcriptions", 429, "slow down", "Groq API error 429 Too Many Requests: slow down"},
      {"deepgram", "/v1/listen", 500, "", "Deepgram API error 500 Internal Server Error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    ServicePeer service({{.method = "POST", .path = c.path, .status = c.status, .body = c.body}});
    auto text = transcribe(with_provider(c.provider), kSamples, keys_giving("secret-key"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), c.message);
  }
}

TEST(CloudProviders, NoKeyMeansNoRequest) {
  // One peer with no routes serves all three cases, so the check after the loop covers every
  // provider at once.
  ServicePeer service({});
  struct Case {
    std::string provider;
    std::string message;
  } cases[] = {
      {"openai", "OpenAI API key not set"},
      {"groq", "Groq API key not set"},
      {"deepgram", "Deepgram API key not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    std::vector<std::string> asked;
    auto text = transcribe(with_provider(c.provider), kSamples, [&](std::string_view id) {
      asked.emplace_back(id);
      return std::optional<std::string>();
    });
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), c.message);
    // The loader is asked exactly once, and with the provider id as the settings hold it.
    EXPECT_EQ(asked, std::vector<std::string>{c.provider});
  }
  EXPECT_TRUE(service.peer().requests().empty());
}

TEST(CloudProviders, OtherProviderValuesGoLocalWithoutReadingAKey) {
  core::testing::IsolatedEnv env;  // no model downloaded
  // Provider ids are matched exactly: a capital letter or a trailing space is enough to miss the
  // cloud providers. Having no model makes the local route fail with its own message, and that
  // message is how the test knows which route was taken.
  for (std::string provider : {"whisper-local", "OpenAI", "", "groq "}) {
    SCOPED_TRACE(provider);
    bool asked = false;
    auto text = transcribe(with_provider(provider), kSamples, [&](std::string_view) {
      asked = true;
      return std::optional<std::string>("k");
    });
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "Model 'base.en' not downloaded. Go to Settings \u2192 Models to download it.");
    EXPECT_FALSE(asked);
  }
}

TEST(CloudProviders, AnExchangeThatOutlastsItsLimitFails) {
  ServicePeer service({{.method = "POST", .path = "/v1/audio/transcriptions", .never_answer = true},
                       {.method = "POST", .path = "/openai/v1/audio/transcriptions", .never_answer = true},
                       {.method = "POST", .path = "/v1/listen", .never_answer = true}});
  const std::string base = service.peer().base_url();
  std::vector<std::pair<std::string, core::Result<std::string>>> outcomes;
  // Created directly, not through transcribe(), to pass a limit of 300ms. The calls run one after
  // another, so the three waits take about 0.9 seconds if each ends at its limit.
  outcomes.emplace_back("openai", OpenAiProvider::create("k", {base, 300ms})->transcribe(kSamples, "en"));
  outcomes.emplace_back("groq", GroqProvider::create("k", "m", {base, 300ms})->transcribe(kSamples, "en"));
  outcomes.emplace_back("deepgram", DeepgramProvider::create("k", {base, 300ms})->transcribe(kSamples, "en"));
  for (const auto& [name, outcome] : outcomes) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().message().find("timed out"), std::string::npos) << outcome.error().message();
  }
  // All three requests arrived, so the limit ran out while waiting for an answer, not while
  // connecting.
  EXPECT_EQ(service.peer().requests().size(), 3u);
}

TEST(SpeechCommands, ProvidersAreListedInTheirFixedOrder) {
  core::shell::CommandRegistry registry;
  ASSERT_TRUE(core::shell::add_all(registry, speech_commands(nullptr)));
  auto rows =
      registry.find("get_speech_providers")->run(core::shell::Args("get_speech_providers", core::json::Json::object()));
  ASSERT_TRUE(rows) << rows.error();
  // The delimiter x is needed because the text contains a closing parenthesis followed by a quote
  // after Offline, which would end a plain raw string. Comparing the dumped text also pins the
  // order of the keys within each row.
  const std::string expected =
      R"x([{"id":"whisper-local","name":"Local Whisper (Offline)","needsApiKey":false,"availableOffline":true},)x"
      R"x({"id":"openai","name":"OpenAI Whisper","needsApiKey":true,"availableOffline":false},)x"
      R"x({"id":"groq","name":"Groq Whisper","needsApiKey":true,"availableOffline":false},)x"
      R"x({"id":"deepgram","name":"Deepgram Nova-2","needsApiKey":true,"availableOffline":false}])x";
  EXPECT_EQ(rows->dump(), expected);
}

}  // namespace
}  // namespace murmelle::speech
