#pragma once
// Downloads a catalogue model from the model host into the models directory,
// streaming it to "ggml-<name>.bin.part" and renaming that when the body is
// complete, so a model lists as downloaded only once it is whole.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/base/error.hpp"
#include "core/shell/events.hpp"

namespace murmelle::models::downloader {

inline constexpr std::chrono::milliseconds kDownloadTimeout = std::chrono::seconds(600);
inline constexpr int kMaxRedirects = 10;

// Emits "model-download-progress" for every chunk when the host states a
// length, and "model-download-complete" at the end. A model already there
// succeeds at once, without a request. A second download of a model that
// is being downloaded waits for the first and answers its outcome.
core::Status download_model(core::shell::EventEmitter& events, std::string_view name,
                            std::chrono::milliseconds timeout = kDownloadTimeout);

// How many calls are waiting for the running download of `name` (0 when
// none runs).
std::size_t downloads_waiting(std::string_view name);

}  // namespace murmelle::models::downloader
