#include "knowledge/app_context.hpp"

namespace thinkrel {

core::shell::AppConfig app_context() {
  core::shell::AppConfig config;
  config.identity = {"Thinkrel", "1.1.1", "com.tindleworks.thinkrel", "thinkrel", "", {}};
  core::shell::WindowConfig main;
  main.label = kMainWindow;
  main.title = "Thinkrel";
  main.size = {1050, 680};
  main.min_size = core::shell::Size{720, 500};
  main.visible = false;
  config.windows = {main};
  config.permissions = {{{"main-capability", {kMainWindow}, {"core:default"}}}, {}};
  return config;
}

}  // namespace thinkrel
