// The build's embedding of a real interface build (ui/shell-demo through Vite).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/shell/assets.hpp"
#include "ui_assets/shell-demo.hpp"

namespace core::shell {
namespace {

TEST(UiAssets, TheEntryDocumentAndEverythingItLoadsAreEmbedded) {
  const std::vector<Asset> table = ui_assets::shell_demo();
  std::set<std::string> paths;
  for (const Asset& a : table) {
    EXPECT_TRUE(a.path.starts_with("/")) << a.path;
    EXPECT_TRUE(brotli_decompress(a.brotli)) << a.path;
    paths.emplace(a.path);
  }
  const Asset* index = find_asset(table, "/");
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->path, "/index.html");
  auto html = brotli_decompress(index->brotli);
  ASSERT_TRUE(html);
  // Every file that the document loads (src= and href= addresses) is in the table.
  std::size_t referenced = 0;
  for (std::string attribute : {"src=\"", "href=\""}) {
    for (auto at = html->find(attribute); at != std::string::npos; at = html->find(attribute, at + 1)) {
      const auto start = at + attribute.size();
      std::string path = html->substr(start, html->find('"', start) - start);
      if (path.starts_with("./")) path.erase(0, 1);
      if (!path.starts_with("/")) path.insert(0, "/");
      EXPECT_TRUE(paths.contains(path)) << path;
      ++referenced;
    }
  }
  EXPECT_GE(referenced, 1u);
}

}  // namespace
}  // namespace core::shell
