/*
 * Builds the product identity and the settings of both windows from constants, a fresh copy at
 * each call, and finds a window by its label.
 */
#include "shell/context/app_config.hpp"

namespace tavolyn::shell {

// The version is written twice, as numbers here and as text in app_config; change both together.
ProductIdentity product_identity() { return ProductIdentity{"Tavolyn", 1, 0, 1, "tavolyn"}; }

AppConfig app_config() {
  WindowSettings main;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = "Tavolyn";
  main.width = 1280;
  main.height = 800;
  main.min_width = 1024;
  main.min_height = 768;

  // The expo station differs from the main window only in being hidden at start.
  WindowSettings expo = main;
  // As a copy, this window also takes over whatever is set on `main` above and not replaced here.
  expo.label = std::string(kExpoWindowLabel);
  expo.url = "/kds?mode=expo";
  expo.title = "Expo Station - Food Pass";
  expo.width = 1024;
  expo.height = 768;
  expo.min_width = 800;
  expo.min_height = 600;
  expo.visible = false;

  AppConfig config;
  config.product_name = "Tavolyn";
  config.version = "1.0.1";
  config.identifier = "app.tavolyn.pos";
  config.windows = {main, expo};
  config.content_security_policy = std::string(kContentSecurityPolicy);
  config.package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  config.shell_plugin_settings = R"({"open":true})";
  return config;
}

// The result points into config.windows: it must not outlive `config`, so do not pass a temporary.
const WindowSettings* find_window(const AppConfig& config, std::string_view label) {
  for (const auto& w : config.windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace tavolyn::shell
