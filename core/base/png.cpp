/*
 * Builds a PNG file in memory from RGBA rows. encode_rgba checks the size, puts a filter byte
 * before each row, compresses everything with zlib and appends the chunks after the signature, in
 * the order they must have in the file.
 */
#include "core/base/png.hpp"

#include <zlib.h>

#include "core/base/big_endian.hpp"

namespace core::png {
namespace {

void put_chunk(std::string& out, const char type[4], const std::string& data) {
  append_big_endian(out, data.size(), 4);
  // Taken after the length, because the checksum covers the type and data but not the length.
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
  append_big_endian(out, ::crc32(0, typed, static_cast<uInt>(4 + data.size())), 4);
}

}  // namespace

Result<std::string> encode_rgba(int width, int height, std::span<const std::uint8_t> rgba) {
  if (width <= 0 || height <= 0) return fail("PNG: an image needs a size");
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // Divides instead of multiplying by the height, which could overflow. At width 2 a row is 8
  // bytes, so 20 bytes hold 2 whole rows and height 3 fails.
  if (rgba.size() / row < static_cast<std::size_t>(height)) return fail("PNG: fewer pixels than the size says");

  // Each row behind its filter byte: 0, the row as it is.
  std::string raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgba.data()) + row * static_cast<std::size_t>(y), row);
  }
  uLongf packed_size = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return fail("PNG: cannot compress the pixels");
  // compress2 has replaced the upper bound with the bytes it really wrote; the unused tail must
  // not reach the chunk.
  packed.resize(packed_size);

  std::string header;
  append_big_endian(header, static_cast<std::uint32_t>(width), 4);
  append_big_endian(header, static_cast<std::uint32_t>(height), 4);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, not interlaced

  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace core::png
