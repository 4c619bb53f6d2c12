/*
 * Maps each sample format to a short fixed name; the views refer to string literals and never
 * expire, and a value outside the enumerators gives `unknown`.
 */
#include "core/os/audio/audio.hpp"

namespace core::os::audio {

std::string_view format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i8: return "i8";
    case SampleFormat::i16: return "i16";
    case SampleFormat::i24: return "i24";
    case SampleFormat::i32: return "i32";
    case SampleFormat::u8: return "u8";
    case SampleFormat::u16: return "u16";
    case SampleFormat::f32: return "f32";
    case SampleFormat::f64: return "f64";
  }
  return "unknown";
}

}  // namespace core::os::audio
