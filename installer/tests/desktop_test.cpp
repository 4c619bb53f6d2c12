// The menu entry of an installed application, read back by GLib's own
// desktop-entry reader: a home folder with blanks and quotes still names
// the program as one word, and the icon by its whole path.

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include "core/testing/temp_env.hpp"
#include "installer/desktop_integration.hpp"
#include "installer/tests/installer_fixture.hpp"

namespace belmorix_installer {
namespace {

using namespace belmorix_installer::testing;

TEST(MenuEntry, NamesTheInstalledProgramAndIconWhateverTheHomeIsCalled) {
  core::testing::TempDir temp;
  // (GLib finds the program before it reads field codes, so no "%" here.)
  for (const char* home : {"plain", "my home", "it's \"quoted\" $HOME \\ back"}) {
    const InstallPlaces places = places_under(temp.path() / home);
    make_app_dir(places.destination, "Thinkrel");
    const fs::path app = places.destination / "Thinkrel";
    ASSERT_TRUE(add_to_desktop(app, places)) << home;

    const fs::path entry = places.applications_dir / "belmorix-thinkrel.desktop";
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << home;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr)) << home;
    ASSERT_EQ(g_strv_length(argv), 1u) << g_app_info_get_commandline(G_APP_INFO(info));
    EXPECT_EQ(argv[0], (app / "bin" / "thinkrel").string());
    g_strfreev(argv);
    gchar* icon = g_desktop_app_info_get_string(info, "Icon");
    EXPECT_STREQ(icon, (places.icons_dir / "belmorix-thinkrel.png").c_str());
    g_free(icon);
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Thinkrel");
    g_object_unref(info);
    EXPECT_EQ(fs::read_symlink(places.bin_dir / "thinkrel"), app / "bin" / "thinkrel");
  }
}

TEST(MenuEntry, ALinkOrEntryFromAnEarlierInstallIsReplaced) {
  core::testing::TempDir temp;
  const InstallPlaces places = places_under(temp.path());
  make_app_dir(places.destination, "Tessaly");
  fs::create_directories(places.bin_dir);
  fs::create_symlink("/somewhere/old/tessaly", places.bin_dir / "tessaly");
  write(places.applications_dir / "belmorix-tessaly.desktop", "[Desktop Entry]\nName=Old\n");
  ASSERT_TRUE(add_to_desktop(places.destination / "Tessaly", places));
  EXPECT_EQ(fs::read_symlink(places.bin_dir / "tessaly"), places.destination / "Tessaly" / "bin" / "tessaly");
  auto text = core::files::read_file(places.applications_dir / "belmorix-tessaly.desktop");
  EXPECT_NE(text.value_or("").find("Name=Tessaly\n"), std::string::npos);
}

}  // namespace
}  // namespace belmorix_installer
