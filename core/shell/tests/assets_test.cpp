/*
 * Checks asset lookup by URL path, content types by extension, the Brotli helpers, and the tool
 * that turns a directory into C++ source. The lookup and type tests are tables of input and
 * expected answer. The embedding test goes the whole way round: it writes a small directory, runs
 * the tool, compiles the generated source with a probe program, parses what the probe prints and
 * decompresses the entries for comparison with the files. binary_sample feeds both the Brotli and
 * the embedding tests with the same bytes on every run, so a failure can be repeated.
 */
#include "core/shell/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/base/files.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

TEST(FindAsset, FallsBackToHtmlTwinsDirectoryPagesAndTheEntryDocument) {
  // "/assets/app.js" has a ".html" twin here on purpose: the exact path must win before the twin
  // is tried.
  const std::vector<Asset> table = {
      {"/index.html", "i"}, {"/overlay.html", "o"}, {"/docs/index.html", "d"}, {"/assets/app.js", "a"},
      {"/assets/app.js.html", "twin"},
  };
  struct Case {
    std::string_view path;
    std::string_view found;
  };
  // Dots in a path are not resolved: "/assets/../overlay.html" gets the entry document although
  // "/overlay.html" is in the table. Matching is also case-sensitive, so "/Overlay" misses its
  // twin.
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/overlay", "/overlay.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/missing.js", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/../../../etc/passwd", "/index.html"},
      {"/assets/../overlay.html", "/index.html"},
      {"/Overlay", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Asset* a = find_asset(table, c.path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->path, c.found);
  }
  // The last fallback is itself a table entry. Without "/index.html" there is nothing to return,
  // so callers must handle null.
  EXPECT_EQ(find_asset(std::vector<Asset>{{"/app.js", "a"}}, "/other"), nullptr);
}

TEST(ContentType, ByExtension) {
  // Only a dot in the last path segment starts an extension, so "/a.d/README" has none. An
  // unlisted ending such as ".gz" gets the same general type as no ending.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-2HSDy_Hc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-B0tRTMLY.css", "text/css; charset=utf-8"},
      {"/vite.svg", "image/svg+xml"},
      {"/icons/32x32.png", "image/png"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/a.d/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

// All byte values, and more output than one round of the decoder's buffer.
std::string binary_sample(std::size_t size) {
  std::string s(size, '\0');
  // The xorshift state must not start at zero, since shifts and xors would then keep it at zero
  // for good.
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // About one byte in seven is taken from the top bits, the others are letters from 'a' to 'd'.
    // The result is binary, yet repetitive enough to compress.
    c = static_cast<char>(x % 7 == 0 ? x >> 24 : 'a' + x % 4);
  }
  return s;
}

TEST(Brotli, RoundTrips) {
  for (const std::string& plain : {std::string(), std::string("<!doctype html>"), binary_sample(400'000)}) {
    auto packed = brotli_compress(plain);
    ASSERT_TRUE(packed);
    auto back = brotli_decompress(*packed);
    ASSERT_TRUE(back) << back.error().message();
    // Comparing inside EXPECT_TRUE keeps a failure from printing 400,000 bytes; the size tells
    // which sample broke.
    EXPECT_TRUE(*back == plain) << plain.size();
  }
}

TEST(Brotli, DamagedStreamsFail) {
  auto packed = brotli_compress(binary_sample(10'000));
  ASSERT_TRUE(packed);
  // Empty input is no valid stream, although empty text round-trips above: its packed form still
  // has bytes. Trailing bytes must fail even though the stream before them is complete.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut short", packed->substr(0, packed->size() / 2)},
      {"trailing bytes", *packed + "junk"},
      {"not brotli", std::string("\xff\xff\xff\xff garbage", 12)},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(brotli_decompress(bytes)) << name;
  // Brotli's quality levels end at 11.
  EXPECT_FALSE(brotli_compress("x", 12));
}

// The generated source compiled into a probe that writes every asset as
// "<path length> <data length>\n<path><data>".
std::map<std::string, std::string> compile_and_list(const fs::path& dir, const fs::path& cpp, const fs::path& include) {
  const fs::path probe_cpp = dir / "probe.cpp";
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
  // returns a map.
  EXPECT_TRUE(files::write_atomic(probe_cpp, R"(#include "ui_assets/demo-app.hpp"
#include <cstdio>
int main() {
  for (const auto& a : ui_assets::demo_app()) {
    std::printf("%zu %zu\n", a.path.size(), a.brotli.size());
    std::fwrite(a.path.data(), 1, a.path.size(), stdout);
    std::fwrite(a.brotli.data(), 1, a.brotli.size(), stdout);
  }
}
)", 0600));
  const fs::path probe = dir / "probe";
  auto built = run_command({PROBE_CXX, "-std=c++23", "-I", SOURCE_ROOT, "-I", include.string(), cpp.string(),
                            probe_cpp.string(), "-o", probe.string()},
                           {}, testing::Stderr::merge);
  EXPECT_EQ(built.exit_code, 0) << built.out;
  auto listed = run_command({probe.string()});
  std::map<std::string, std::string> out;
  std::string_view rest = listed.out;
  while (!rest.empty()) {
    std::size_t path_size = 0, data_size = 0;
    int used = 0;
    // sscanf needs a terminated string, hence the copy of at most 64 bytes, enough for two
    // 20-digit numbers. %n is not counted in the result, so success is 2. For "11 20\n/index.html"
    // `used` becomes 6; the format's line break would swallow further white space, but paths start
    // with '/'.
    if (std::sscanf(std::string(rest.substr(0, 64)).c_str(), "%zu %zu\n%n", &path_size, &data_size, &used) != 2) break;
    rest.remove_prefix(static_cast<std::size_t>(used));
    out.emplace(std::string(rest.substr(0, path_size)), std::string(rest.substr(path_size, data_size)));
    rest.remove_prefix(path_size + data_size);
  }
  return out;
}

TEST(EmbedAssets, CompressesADirectoryIntoASourceThatReadsBack) {
  testing::TempDir tmp;
  const fs::path dist = tmp.path() / "dist";
  // The escaped question marks keep trigraphs out of this source while the string itself still
  // holds them.
  std::string tricky = "quotes \" backslash \\ trigraph ?\?= ?\?/ newline\n tab\t \x7f";
  // The explicit length is needed because the literal starts with a NUL.
  tricky += std::string("\0\x01\xff", 3) + binary_sample(200'000);
  const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><title>Demo</title>"},
      {"/assets/index-Quu41ZSp.js", tricky},
      {"/empty.txt", ""},
      {"/deep/er/logo.svg", "<svg/>"},
  };
  for (const auto& [path, content] : files) {
    // The leading '/' has to go: joining an absolute path with operator/ would discard `dist`.
    const fs::path file = dist / path.substr(1);
    ASSERT_TRUE(files::create_dirs(file.parent_path()));
    ASSERT_TRUE(files::write_atomic(file, content, 0644));
  }
  const fs::path include = tmp.path() / "include";
  ASSERT_TRUE(files::create_dirs(include / "ui_assets"));
  const fs::path cpp = tmp.path() / "assets.cpp";
  const fs::path hpp = include / "ui_assets" / "demo-app.hpp";
  auto run = run_command({EMBED_ASSETS, dist.string(), cpp.string(), hpp.string(), "demo_app"}, {},
                         testing::Stderr::merge);
  ASSERT_EQ(run.exit_code, 0) << run.out;

  auto embedded = compile_and_list(tmp.path(), cpp, include);
  ASSERT_EQ(embedded.size(), files.size());
  for (const auto& [path, content] : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(embedded.contains(path));
    auto plain = brotli_decompress(embedded.at(path));
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_TRUE(*plain == content);
  }
  // Shows that the data is stored packed, which the round trip alone would not prove for a tool
  // that also picked its own format.
  EXPECT_LT(embedded.at("/assets/index-Quu41ZSp.js").size(), tricky.size());

  // An unchanged build leaves the outputs alone, so nothing recompiles.
  const auto before = fs::last_write_time(cpp);
  ASSERT_EQ(run_command({EMBED_ASSETS, dist.string(), cpp.string(), hpp.string(), "demo_app"}).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(cpp), before);
}

// A failed run must leave no source file behind, or a later build could take it for a finished
// one.
TEST(EmbedAssets, AMissingDirectoryFails) {
  testing::TempDir tmp;
  auto run = run_command({EMBED_ASSETS, (tmp.path() / "absent").string(), (tmp.path() / "a.cpp").string(),
                          (tmp.path() / "a.hpp").string(), "demo"},
                         {}, testing::Stderr::merge);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.out.starts_with("embed_assets: reading ")) << run.out;
  EXPECT_FALSE(fs::exists(tmp.path() / "a.cpp"));
}

}  // namespace
}  // namespace core::shell
