/*
 * Resolves request paths to entries of the asset table, names their media type, and packs or
 * unpacks Brotli data in memory. Lookup returns the stored entry still compressed; unpacking is a
 * separate step for the caller. The coding functions report failure through Result.
 */
#include "core/shell/assets.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <array>
#include <memory>

namespace core::shell {

namespace {

// The pointer returned points into the caller's table and is valid only as long as that table.
const Asset* exact(std::span<const Asset> assets, std::string_view path) {
  for (const Asset& a : assets)
    if (a.path == path) return &a;
  return nullptr;
}

}  // namespace

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
  // Table paths start with a slash, so the request is brought to that form first. "settings" is
  // then tried as "/settings", "/settings.html", "/settings/index.html" and "/index.html".
  std::string p = "/";
  p += path.starts_with('/') ? path.substr(1) : path;
  if (p == "/") p = "/index.html";
  const std::string dir = p.ends_with('/') ? p : p + "/";
  for (const std::string& candidate : {p, p + ".html", dir + "index.html", std::string("/index.html")})
    if (const Asset* a = exact(assets, candidate)) return a;
  return nullptr;
}

std::string_view content_type(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view media;
  };
  static constexpr std::array<Type, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // The directory part is cut off first, so that the dot in "/v1.2/readme" is not taken for an
  // extension.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot);
    // The match is exact and case-sensitive: "app.min.js" gives ".js", while ".PNG" gets the
    // default type.
    for (const Type& t : kTypes)
      if (t.extension == extension) return t.media;
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("brotli: out of memory");
  std::string out;
  std::array<std::uint8_t, 65536> chunk;
  auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t avail_in = compressed.size();
  while (true) {
    // The output window starts afresh each round, while next_in and avail_in carry on where the
    // decoder stopped.
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appended before the result is examined, because the successful last round usually brings
    // output too.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return fail("brotli: trailing bytes after the stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      // The whole input was offered at once, so a decoder asking for more means a truncated
      // stream.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return fail("brotli: stream ends early");
      case BROTLI_DECODER_RESULT_ERROR:
        return fail(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

Result<std::string> brotli_compress(std::string_view plain, int quality) {
  if (quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY) return fail("brotli: quality out of range");
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  // Passed in as the buffer's capacity and set by the encoder to the length written, to which out
  // is then cut.
  std::size_t size = out.size();
  // The size bound is 0 when it would overflow, which leaves the buffer empty.
  if (out.empty() ||
      !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return fail("brotli: compression failed");
  out.resize(size);
  return out;
}

}  // namespace core::shell
