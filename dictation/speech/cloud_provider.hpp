#pragma once
// The three cloud speech services. Each provider holds the user's key and an
// HTTP client of its own, lives for one transcription and keeps nothing
// after it. Every exchange has a time limit of its own, the reading of the
// answer included.

#include <chrono>
#include <span>
#include <string>

#include "core/base/error.hpp"
#include "core/net/client.hpp"
#include "dictation/speech/transcriber.hpp"

namespace murmelle::speech {

// Where a provider sends its request and how long the exchange may take.
struct CloudEndpoint {
  std::string base_url;  // scheme and host, from the environment or the public host
  std::chrono::milliseconds timeout;
};

namespace openai {
// MURMELLE_OPENAI_URL, else the public API host; 180 s.
CloudEndpoint default_endpoint();
}
namespace groq {
// MURMELLE_GROQ_URL, else the public API host; 60 s.
CloudEndpoint default_endpoint();
}
namespace deepgram {
// MURMELLE_DEEPGRAM_URL, else the public API host; 60 s.
CloudEndpoint default_endpoint();
}

// Sends the recording as a form ("file", "model", "language",
// "response_format") to /v1/audio/transcriptions with a bearer key.
class OpenAiProvider final : public Transcriber {
 public:
  static core::Result<OpenAiProvider> create(std::string api_key,
                                             CloudEndpoint endpoint = openai::default_endpoint());
  core::Result<std::string> transcribe(std::span<const float> samples, const std::string& language) override;

 private:
  OpenAiProvider(std::string key, core::net::HttpClient client, CloudEndpoint endpoint)
      : api_key_(std::move(key)), client_(std::move(client)), endpoint_(std::move(endpoint)) {}
  std::string api_key_;
  core::net::HttpClient client_;
  CloudEndpoint endpoint_;
};

// The same form, with the provider's own model, to the OpenAI-compatible
// path /openai/v1/audio/transcriptions.
class GroqProvider final : public Transcriber {
 public:
  static core::Result<GroqProvider> create(std::string api_key, std::string model,
                                           CloudEndpoint endpoint = groq::default_endpoint());
  core::Result<std::string> transcribe(std::span<const float> samples, const std::string& language) override;

 private:
  GroqProvider(std::string key, std::string model, core::net::HttpClient client, CloudEndpoint endpoint)
      : api_key_(std::move(key)), model_(std::move(model)), client_(std::move(client)), endpoint_(std::move(endpoint)) {}
  std::string api_key_;
  std::string model_;
  core::net::HttpClient client_;
  CloudEndpoint endpoint_;
};

// The WAV image itself as the body of /v1/listen, with "Token" authorisation.
class DeepgramProvider final : public Transcriber {
 public:
  static core::Result<DeepgramProvider> create(std::string api_key,
                                               CloudEndpoint endpoint = deepgram::default_endpoint());
  core::Result<std::string> transcribe(std::span<const float> samples, const std::string& language) override;

 private:
  DeepgramProvider(std::string key, core::net::HttpClient client, CloudEndpoint endpoint)
      : api_key_(std::move(key)), client_(std::move(client)), endpoint_(std::move(endpoint)) {}
  std::string api_key_;
  core::net::HttpClient client_;
  CloudEndpoint endpoint_;
};

}  // namespace murmelle::speech
