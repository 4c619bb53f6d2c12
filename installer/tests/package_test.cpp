// The installer's package as the build lays it out: the program, its
// images, and an application directory for every application built.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <sstream>

#include "installer/desktop_entry.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

// Set by the build as a macro, so the tests look at the package on disk and not at a copy made for
// them.
const fs::path kPackage = INSTALLER_PACKAGE;

// True only when the file loads and both sides equal size. A missing or unreadable file gives
// false, and the null error argument drops the reason.
bool is_image(const fs::path& file, int size) {
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!image) return false;
  const bool fits = gdk_pixbuf_get_width(image) == size && gdk_pixbuf_get_height(image) == size;
  g_object_unref(image);
  return fits;
}

// Compares whole names between commas, so a name that is only part of a listed one does not count
// as built.
bool built(const std::string& dir) {
  std::istringstream list(INSTALLER_BUILT_APPS);
  for (std::string d; std::getline(list, d, ',');)
    if (d == dir) return true;
  return false;
}

// Catalogue entries without an icon resource name are passed over, as there is no file to look
// for.
TEST(Package, HoldsTheProgramAndTheImagesTheCatalogueNames) {
  // access asks whether the user running the tests may execute the file, which also fails when the
  // file is missing.
  for (const char* program : {"belmorix-installer", "belmorix-installer-window"})
    EXPECT_EQ(::access((kPackage / "bin" / program).c_str(), X_OK), 0) << program;
  EXPECT_TRUE(is_image(kPackage / "resources" / "suite-icon.png", 256));
  for (const auto& entry : AppEntry::all()) {
    if (entry.icon_resource_name) {
      EXPECT_TRUE(is_image(kPackage / "resources" / (*entry.icon_resource_name + ".png"), 256)) << entry.name;
    }
  }
}

// The table is the expected content, written out here and not taken from the catalogue, so a
// change to a program's name, comment or sidecars has to be made here too.
TEST(Package, HasAnApplicationDirectoryForEveryApplicationBuilt) {
  struct App {
    std::string dir, program, comment;
    // Further programs that must lie in bin beside the main one.
    std::vector<std::string> sidecars;
  };
  const std::vector<App> apps = {
      {"Pellmoor", "pellmoor", "Telemetry & agent hub", {}},
      {"Tessaly", "tessaly", "Terminal canvas", {}},
      {"Murmelle", "murmelle", "Voice dictation", {}},
      {"Lockmere", "lockmere", "Secrets vault", {"lockmere-mcp"}},
      {"Neurovel", "neurovel", "Persistent memory", {"neurovel-server"}},
      {"Thinkrel", "thinkrel", "Knowledge base", {"thinkrel-server"}},
  };
  for (const auto& app : apps) {
    const fs::path dir = kPackage / "resources" / "Apps" / app.dir;
    // An application left out of the build must have no directory at all, as a leftover one would
    // be offered for install. The remaining checks then make no sense for it.
    if (!built(app.dir)) {
      EXPECT_FALSE(fs::exists(dir)) << app.dir << " is not built, yet its directory is there";
      continue;
    }
    // Joins the sidecars and the main program into one list, so Lockmere is checked for
    // lockmere-mcp and then lockmere. The loop keeps the returned vector alive until it ends.
    for (const auto& program : [&] {
           auto all = app.sidecars;
           all.push_back(app.program);
           return all;
         }()) {
      EXPECT_EQ(::access((dir / "bin" / program).c_str(), X_OK), 0) << program;
      // With error codes a missing file gives a failed comparison or the access failure above,
      // where the throwing form would end the test. Equal sizes stand in for comparing the
      // contents.
      std::error_code a, b;
      EXPECT_EQ(fs::file_size(dir / "bin" / program, a), fs::file_size(fs::path(BUILD_DIR) / "bin" / program, b))
          << program;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "bin" / "belmorix_toolkit.so")) << app.dir;
    EXPECT_TRUE(fs::is_directory(dir / "resources")) << app.dir;
    auto entry = read_app_desktop(dir);
    // Has to be an ASSERT, because the lines below read through entry.
    ASSERT_TRUE(entry) << entry.error().message();
    EXPECT_EQ(entry->value("Name"), app.dir);
    EXPECT_EQ(entry->value("Comment"), app.comment);
    EXPECT_EQ(entry->value("Exec"), "bin/" + app.program);
    EXPECT_EQ(entry->value("Icon"), app.program);
    // A missing key becomes an empty string, which does not end in a semicolon and so fails too.
    EXPECT_TRUE(entry->value("Categories").value_or("").ends_with(";")) << app.dir;
    EXPECT_TRUE(is_image(dir / "icons" / (app.program + ".png"), 256)) << app.dir;
  }
  // Neurovel carries the PostgreSQL archive when the build has made one.
  if (built("Neurovel")) {
    // Compares presence on both sides: the archive must be packaged if the build has it, and must
    // be absent if not.
    EXPECT_EQ(fs::exists(kPackage / "resources" / "Apps" / "Neurovel" / "resources" / "postgres.tar.gz"),
              fs::exists(fs::path(BUILD_DIR) / "resources" / "postgres.tar.gz"));
  }
}

}  // namespace
}  // namespace belmorix_installer
