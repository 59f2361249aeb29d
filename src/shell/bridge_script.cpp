/*
 * Hands out the embedded bridge script and inserts its tag into an HTML page, early enough that
 * the bridge is defined before scripts inside the head run.
 */
#include "shell/bridge_script.hpp"

#include <algorithm>
#include <cctype>

namespace tavolyn::embedded {
extern const std::string_view browser_bridge_js;
}

namespace tavolyn::shell {

std::string_view browser_bridge_script() { return embedded::browser_bridge_js; }

std::string inject_bridge_tag(std::string_view html) {
  static constexpr std::string_view kTag = "<script src=\"/__host/bridge.js\"></script>";
  // Lowering keeps the length, so offsets found here hold in html, whose own case is kept.
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t at = 0;
  // "<head" followed by '>' or attributes; "<header" is not the head.
  for (std::size_t pos = lower.find("<head"); pos != std::string::npos; pos = lower.find("<head", pos + 1)) {
    char next = pos + 5 < lower.size() ? lower[pos + 5] : '\0';
    if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
      std::size_t close = lower.find('>', pos);
      // In "<html><head><title>" the tag goes in at 12; an unclosed head leaves 0.
      if (close != std::string::npos) at = close + 1;
      break;
    }
  }
  std::string out;
  out.reserve(html.size() + kTag.size());
  out.append(html.substr(0, at));
  out.append(kTag);
  out.append(html.substr(at));
  return out;
}

}  // namespace tavolyn::shell
