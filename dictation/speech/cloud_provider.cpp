/*
 * Turns recorded samples into text through one of three HTTP speech services. Two of them share a
 * multipart upload with a flat JSON answer, while the third takes the WAV bytes as the request
 * body and nests its transcript. In each case the samples are encoded first, the request is sent,
 * the status is checked, and only then is the answer parsed and its shape verified. The first
 * failure ends the call and is returned as an error value.
 */
#include "dictation/speech/cloud_provider.hpp"

#include "core/base/json.hpp"
#include "core/net/percent.hpp"
#include "dictation/speech/service_client.hpp"
#include "dictation/speech/wav.hpp"

namespace murmelle::speech {
namespace {

using core::json::Json;
using namespace std::chrono_literals;

// The unexpected type converts to a Result of whatever value, so the JSON and member helpers share
// this one wording for bad syntax and for a wrong shape.
std::unexpected<core::Error> decode_failure(const std::string& reason) {
  return core::fail("error decoding response body: " + reason);
}

// The response of a 2xx answer as JSON, or the decoder's complaint.
core::Result<Json> answer_json(const core::net::HttpResponse& response) {
  auto doc = response.json();
  if (!doc) return decode_failure(doc.error().message());
  return doc;
}

// A member that must be there with the given kind.
template <class Check>
core::Result<const Json*> member(const Json& object, const char* key, const char* kind, Check is_kind) {
  // Tested before the lookup so that an array or a plain value is reported as the wrong shape
  // rather than as a missing field.
  if (!object.is_object()) return decode_failure(std::string("expected an object holding `") + key + "`");
  auto it = object.find(key);
  if (it == object.end()) return decode_failure(std::string("missing field `") + key + "`");
  if (!is_kind(*it)) return decode_failure(std::string("invalid type for `") + key + "`, expected " + kind);
  // Points into the caller's document, which must outlive the pointer; nothing is copied.
  return &*it;
}

// Success guarantees a string, so callers can use get<std::string>() without a type error being
// thrown.
core::Result<const Json*> text_member(const Json& object, const char* key) {
  return member(object, key, "a string", [](const Json& v) { return v.is_string(); });
}

core::Result<const Json*> list_member(const Json& object, const char* key) {
  return member(object, key, "a sequence", [](const Json& v) { return v.is_array(); });
}

// Sends one exchange; a refusal becomes "<prefix><status>: <body>".
core::Result<core::net::HttpResponse> exchange(const core::net::HttpClient& client, core::net::HttpRequest request,
                                               const std::string& prefix) {
  auto response = client.send(request);
  // A transport failure passes through unchanged, without the service's prefix; only an answer
  // with a refusing status gets it.
  if (!response) return std::unexpected(response.error());
  if (!response->ok()) return core::fail(prefix + status_with_reason(response->status) + ": " + response->body);
  return response;
}

// The url is complete, path included. The error_prefix ends in a space because the status is
// appended to it directly.
struct FormService {
  std::string url;
  std::chrono::milliseconds timeout;
  std::string error_prefix;
};

// The OpenAI-style upload that both OpenAI and Groq take.
core::Result<std::string> transcribe_by_form(const core::net::HttpClient& client, const FormService& service,
                                             const std::string& api_key, const std::string& model,
                                             std::span<const float> samples, const std::string& language) {
  // Encoding comes before anything is sent, so samples that cannot be encoded cost no network
  // exchange.
  auto wav = audio::encode_wav_bytes(samples);
  if (!wav) return std::unexpected(wav.error());
  core::net::HttpRequest request{.method = "POST", .url = service.url, .timeout = service.timeout};
  request.form = {
      {.name = "file", .data = std::move(*wav), .filename = "audio.wav", .content_type = "audio/wav"},
      {.name = "model", .data = model},
      {.name = "language", .data = language},
      {.name = "response_format", .data = "json"},
  };
  request.header("Authorization", "Bearer " + api_key);
  auto response = exchange(client, std::move(request), service.error_prefix);
  if (!response) return std::unexpected(response.error());
  auto doc = answer_json(*response);
  if (!doc) return std::unexpected(doc.error());
  // A missing or non-string "text" is an error, but an empty string is a valid result and is
  // returned as such.
  auto text = text_member(*doc, "text");
  if (!text) return std::unexpected(text.error());
  // Copied out as an owned string, since the parsed document ends with this function.
  return (*text)->get<std::string>();
}

// results.channels[0].alternatives[0].transcript, every level decoded as
// the record says; no channel or no alternative is an empty transcript.
core::Result<std::string> deepgram_transcript(const Json& doc) {
  // Unlike an empty channel list, a missing "results" or one that is not an object is an error.
  auto results = member(doc, "results", "an object", [](const Json& v) { return v.is_object(); });
  if (!results) return std::unexpected(results.error());
  auto channels = list_member(**results, "channels");
  if (!channels) return std::unexpected(channels.error());
  // Unset means that no channel has been decided yet, which differs from a first transcript that
  // is itself empty.
  std::optional<std::string> first;
  // The loop goes on after the first transcript is found so that the rest of the answer is checked
  // too: a later alternative without a "transcript" string fails the whole call.
  for (const Json& channel : **channels) {
    auto alternatives = list_member(channel, "alternatives");
    if (!alternatives) return std::unexpected(alternatives.error());
    for (const Json& alternative : **alternatives) {
      auto transcript = text_member(alternative, "transcript");
      if (!transcript) return std::unexpected(transcript.error());
      if (!first) first = (*transcript)->get<std::string>();
    }
    // Fixes the result at empty, so a later channel cannot supply the text. With alternatives []
    // in channel 0 and "hi" in channel 1, the answer is "", not "hi".
    if (!first) first = std::string();  // the first channel has no alternatives
  }
  // Still unset only when the channel list was empty.
  return first.value_or(std::string());
}

}  // namespace

namespace openai {
// As the default argument of create, this is evaluated on each call that gives no endpoint. The
// time limit is three times that of the other two services.
CloudEndpoint default_endpoint() { return {base_url("MURMELLE_OPENAI_URL", "https://api.openai.com"), 180s}; }
}  // namespace openai
namespace groq {
CloudEndpoint default_endpoint() { return {base_url("MURMELLE_GROQ_URL", "https://api.groq.com"), 60s}; }
}  // namespace groq
namespace deepgram {
CloudEndpoint default_endpoint() { return {base_url("MURMELLE_DEEPGRAM_URL", "https://api.deepgram.com"), 60s}; }
}  // namespace deepgram

// The constructor is private, so a provider exists only once its HTTP client has been made; a
// client failure is returned instead.
core::Result<OpenAiProvider> OpenAiProvider::create(std::string api_key, CloudEndpoint endpoint) {
  auto client = service_client();
  if (!client) return std::unexpected(client.error());
  return OpenAiProvider(std::move(api_key), std::move(*client), std::move(endpoint));
}

core::Result<std::string> OpenAiProvider::transcribe(std::span<const float> samples, const std::string& language) {
  // The model is fixed here, whereas the Groq provider passes the one it was created with. The
  // path brings its own leading slash, so the base should not end in one.
  return transcribe_by_form(client_,
                            {endpoint_.base_url + "/v1/audio/transcriptions", endpoint_.timeout, "OpenAI API error "},
                            api_key_, "whisper-1", samples, language);
}

// The model name is stored unchecked; an unsuitable one shows up only as the service's refusal
// during transcribe.
core::Result<GroqProvider> GroqProvider::create(std::string api_key, std::string model, CloudEndpoint endpoint) {
  auto client = service_client();
  if (!client) return std::unexpected(client.error());
  return GroqProvider(std::move(api_key), std::move(model), std::move(*client), std::move(endpoint));
}

core::Result<std::string> GroqProvider::transcribe(std::span<const float> samples, const std::string& language) {
  return transcribe_by_form(
      client_, {endpoint_.base_url + "/openai/v1/audio/transcriptions", endpoint_.timeout, "Groq API error "},
      api_key_, model_, samples, language);
}

core::Result<DeepgramProvider> DeepgramProvider::create(std::string api_key, CloudEndpoint endpoint) {
  auto client = service_client();
  if (!client) return std::unexpected(client.error());
  return DeepgramProvider(std::move(api_key), std::move(*client), std::move(endpoint));
}

core::Result<std::string> DeepgramProvider::transcribe(std::span<const float> samples, const std::string& language) {
  auto wav = audio::encode_wav_bytes(samples);
  if (!wav) return std::unexpected(wav.error());
  // The language is one query value: encoded, so that a stray "&" or "#" in
  // the setting cannot add parameters or cut the query short.
  core::net::HttpRequest request{
      .method = "POST",
      .url = endpoint_.base_url + "/v1/listen?model=nova-2&language=" + core::net::percent_encode(language) +
             "&punctuate=true",
      .body = std::move(*wav),
      .timeout = endpoint_.timeout};
  // The body is raw bytes rather than a form, so its content type has to be stated here.
  request.header("Authorization", "Token " + api_key_).header("Content-Type", "audio/wav");
  auto response = exchange(client_, std::move(request), "Deepgram API error ");
  if (!response) return std::unexpected(response.error());
  auto doc = answer_json(*response);
  if (!doc) return std::unexpected(doc.error());
  // The transcript is returned as an owned string, so it does not depend on the local document.
  return deepgram_transcript(*doc);
}

}  // namespace murmelle::speech
