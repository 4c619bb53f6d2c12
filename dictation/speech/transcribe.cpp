/*
 * Sends a recording to the provider chosen in the settings and returns its text or the first error
 * met. Each cloud branch loads its key, builds the provider and passes both success and failure of
 * that step to run_provider. Provider objects live for one call, so no state carries over to the
 * next transcription.
 */
#include "dictation/speech/transcribe.hpp"

#include "dictation/speech/cloud_provider.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/whisper_sidecar.hpp"

namespace murmelle::speech {
namespace {

// Takes the result of create() by value, so the provider lives just as long as the call. If it
// could not be made, that error is returned and nothing is transcribed.
template <class Provider>
core::Result<std::string> run_provider(core::Result<Provider> made, std::span<const float> samples,
                                       const std::string& language) {
  if (!made) return std::unexpected(made.error());
  return made->transcribe(samples, language);
}

core::Result<std::string> transcribe_locally(const Settings& settings, std::span<const float> samples) {
  // The model is checked before the tool, so when both are missing the user is told about the
  // model.
  auto model = models::downloader::model_path(settings.whisperModel);
  if (!model)
    return core::fail("Model '" + settings.whisperModel +
                      "' not downloaded. Go to Settings \u2192 Models to download it.");
  auto tool = find_whisper_cli();
  if (!tool) return core::fail("whisper-cli binary not found");
  WhisperSidecar sidecar(*model, *tool);
  return sidecar.transcribe(samples, settings.language);
}

}  // namespace

core::Result<std::string> transcribe(const Settings& settings, std::span<const float> samples,
                                     const KeyLoader& load_key) {
  const std::string& provider = settings.speechProvider;
  if (provider == "groq") {
    auto key = load_key("groq");
    if (!key) return core::fail("Groq API key not set");
    return run_provider(GroqProvider::create(std::move(*key), "whisper-large-v3"), samples, settings.language);
  }
  if (provider == "deepgram") {
    auto key = load_key("deepgram");
    if (!key) return core::fail("Deepgram API key not set");
    return run_provider(DeepgramProvider::create(std::move(*key)), samples, settings.language);
  }
  if (provider == "openai") {
    auto key = load_key("openai");
    if (!key) return core::fail("OpenAI API key not set");
    return run_provider(OpenAiProvider::create(std::move(*key)), samples, settings.language);
  }
  // Reached without calling load_key, so local transcription does not depend on any stored key.
  return transcribe_locally(settings, samples);
}

}  // namespace murmelle::speech
