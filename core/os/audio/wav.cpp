/*
 * Writes and reads WAV files in memory, assembling each little-endian number byte by byte so that
 * the result doesn't depend on the host's byte order. Encoding builds the fixed header first and
 * puts the samples straight after it. Decoding walks the chunks in file order, remembers the
 * format when it meets one, and stops at the first data chunk. The decoded samples are a view into
 * the caller's bytes, not a copy, so those bytes must outlive the result.
 */
#include "core/os/audio/wav.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace core::os::audio {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// The number readers don't check bounds; the caller makes sure that the bytes from `at` on exist.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
  // The size test comes first, so a tag near or past the end is a mismatch and not a read outside
  // the buffer.
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag.data(), 4) == 0;
}

constexpr std::uint16_t wav_pcm = 1;
constexpr std::uint16_t wav_float = 3;

}  // namespace

std::vector<std::uint8_t> wav_pcm16_header(std::uint32_t data_bytes, std::uint16_t channels,
                                           std::uint32_t sample_rate) {
  const auto block_align = static_cast<std::uint16_t>(channels * 2);
  std::vector<std::uint8_t> out;
  out.reserve(kWavPcm16HeaderBytes);
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 gives 36, plus the
  // samples.
  put_u32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, wav_pcm);
  put_u16(out, channels);
  put_u32(out, sample_rate);
  // Bytes per second: 48000 Hz in stereo has a block of 4 bytes, so 192000.
  put_u32(out, sample_rate * block_align);
  put_u16(out, block_align);
  put_u16(out, 16);
  put_tag(out, "data");
  put_u32(out, data_bytes);
  return out;
}

std::vector<std::uint8_t> encode_wav_pcm16(std::span<const std::int16_t> interleaved, std::uint16_t channels,
                                           std::uint32_t sample_rate) {
  const auto data_size = static_cast<std::uint32_t>(interleaved.size() * 2);
  std::vector<std::uint8_t> out = wav_pcm16_header(data_size, channels, sample_rate);
  // Stored by index into the sized buffer: a push_back per byte checks the
  // capacity each time.
  out.resize(kWavPcm16HeaderBytes + data_size);
  std::uint8_t* at = out.data() + kWavPcm16HeaderBytes;
  for (std::int16_t s : interleaved) {
    // Unsigned before the shift, so that a negative sample splits into its two's complement bytes:
    // -2 is 0xFFFE, stored as FE FF.
    const auto v = static_cast<std::uint16_t>(s);
    *at++ = static_cast<std::uint8_t>(v);
    *at++ = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

// Chunks other than the format and the data are skipped, wherever they stand. Each failure has its
// own message, and nothing is returned from a partly read file.
Result<DecodedWav> decode_wav(std::span<const std::uint8_t> file) {
  if (!tag_at(file, 0, "RIFF") || !tag_at(file, 8, "WAVE")) return fail("not a WAV file");
  std::optional<DecodedWav> format;
  // The first chunk follows the 12 bytes of RIFF, size and WAVE. The condition guarantees a whole
  // 8-byte chunk header, so reading the size stays in bounds.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t size = get_u32(file, at + 4);
    const std::size_t body = at + 8;
    // Compared by subtraction, which can't wrap because body is at most the file's size; this
    // bound also covers the reads and the subspan below.
    if (size > file.size() - body) return fail("WAV chunk runs past the end of the file");
    if (tag_at(file, at, "fmt ")) {
      // The fields read below end at byte 16 of the body; a longer format chunk is accepted and
      // its extra bytes are ignored.
      if (size < 16) return fail("WAV format chunk too short");
      const std::uint16_t code = get_u16(file, body);
      const std::uint16_t bits = get_u16(file, body + 14);
      DecodedWav wav;
      wav.channels = get_u16(file, body + 2);
      wav.sample_rate = get_u32(file, body + 4);
      if (code == wav_pcm && bits == 16) {
        wav.format = SampleFormat::i16;
      } else if (code == wav_float && bits == 32) {
        wav.format = SampleFormat::f32;
      } else {
        return fail("unsupported WAV encoding (format " + std::to_string(code) + ", " + std::to_string(bits) +
                    " bits)");
      }
      // A zero channel count would make the frame size zero and the remainder below a division by
      // zero.
      if (wav.channels == 0 || wav.sample_rate == 0) return fail("WAV file without channels or rate");
      format = wav;
    } else if (tag_at(file, at, "data")) {
      // The frame size comes from the format, so the data can't be checked until the format is
      // known.
      if (!format) return fail("WAV data before its format");
      const std::size_t frame = format->channels * (format->format == SampleFormat::i16 ? 2u : 4u);
      if (size % frame != 0) return fail("WAV data ends inside a frame");
      format->data = file.subspan(body, size);
      return *format;
    }
    // Chunks start on even offsets, so an odd size is followed by one padding byte: a body at 20
    // with size 5 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  return fail("WAV file without data");
}

}  // namespace core::os::audio
