#pragma once
// The desktop application's fixed configuration: product identity, the two
// windows with every setting, and the content security policy of the pages.
// Built from constants; read-only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolyn::shell {

struct ProductIdentity {
  std::string name;        // "Tavolyn"
  int major = 0, minor = 0, patch = 0;
  std::string short_name;  // "tavolyn"
};

enum class WindowTheme { unset, light, dark };

// Sizes are logical pixels.
struct WindowSettings {
  std::string label;
  std::string url;  // a path inside the embedded front end
  std::string title;
  double width = 0, height = 0;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool created_at_start = true;
  bool centered = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool visible = true;
  bool decorations = true;
  bool focused = true, focusable = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
  bool incognito = false, javascript_disabled = false;
  bool allow_link_preview = true;
  WindowTheme theme = WindowTheme::unset;
};

struct AppConfig {
  std::string product_name;  // also the main window's title
  std::string version;
  std::string identifier;    // reverse-domain
  std::vector<WindowSettings> windows;  // "main", then "kds-expo"
  std::string content_security_policy;
  std::vector<std::string> package_icons;
  std::string shell_plugin_settings;  // JSON text
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kExpoWindowLabel = "kds-expo";

// The configured policy; a served page gets it completed with script hashes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src ipc: http://ipc.localhost ws://localhost:* http://localhost:*";

ProductIdentity product_identity();
AppConfig app_config();

// The window of `config` with `label`, or nullptr.
const WindowSettings* find_window(const AppConfig& config, std::string_view label);

}  // namespace tavolyn::shell
