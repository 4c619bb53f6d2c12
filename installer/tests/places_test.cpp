// The installer's places follow $XDG_DATA_HOME, and the window's caption
// names the destination in use, with "~" when it lies in the home.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/testing/temp_env.hpp"
#include "installer/install_places.hpp"

namespace belmorix_installer {
namespace {

// Each case sets the variable, works the places out afresh and checks both wordings, before and
// after the install.
TEST(Places, TheCaptionNamesTheDestinationInUse) {
  core::testing::IsolatedEnv env;
  struct Case {
    // Not a path but a choice: "outside" takes the environment's own data folder, and other text
    // takes "data" inside the home.
    const char* data_home;  // none: unset
    std::string will, did;
  };
  // Built at run time because the folder differs from run to run. The caption must give it in
  // full, without "~".
  const std::string outside = (env.data_home() / "belmorix" / "apps").string();
  const std::vector<Case> cases = {
      {nullptr, "Will install to ~/.local/share/belmorix/apps", "All apps installed to ~/.local/share/belmorix/apps"},
      {"in-home", "Will install to ~/data/belmorix/apps", "All apps installed to ~/data/belmorix/apps"},
      {"outside", "Will install to " + outside, "All apps installed to " + outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_home ? c.data_home : "unset");
    if (!c.data_home)
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", std::string(c.data_home) == "outside" ? env.data_home().c_str() : (env.home() / "data").c_str(), 1);
    // Called after the variable is changed, since the expected destination differs from case to
    // case.
    auto places = user_places();
    ASSERT_TRUE(places) << places.error().chain();
    EXPECT_EQ(destination_caption(false, places->destination), c.will);
    EXPECT_EQ(destination_caption(true, places->destination), c.did);
  }
}

}  // namespace
}  // namespace belmorix_installer
