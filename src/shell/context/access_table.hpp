#pragma once
// The fixed table of framework operations ("plugin:<group>|<operation>") that
// the pages of the program's own front end may call, by window label.
// The program's own commands are outside the table: they check the session
// and the user's permissions themselves.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::shell {

inline constexpr std::string_view kFrameworkPrefix = "plugin:";

enum class PageOrigin {
  local,   // a page of our own front end, served from the embedded assets
  remote,  // any other page
};

struct Grant {
  PageOrigin origin = PageOrigin::local;
  std::vector<std::string> window_patterns;   // glob patterns on the window label
  std::vector<std::string> webview_patterns;  // glob patterns on the web view label
};

class AccessTable {
 public:
  // The program's table.
  static AccessTable standard();

  // Ok, or "Command <name> not allowed by ACL". Names that do not begin with
  // "plugin:" are the program's own commands and always pass.
  Status check(std::string_view name, std::string_view window_label, PageOrigin origin) const;

  bool is_granted(std::string_view name, std::string_view window_label, PageOrigin origin) const;

  std::size_t identifier_count() const { return grants_.size(); }
  std::size_t grant_count() const;

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> grants_;
};

std::string not_allowed_text(std::string_view name);

// Whole-label glob match, case-sensitive: "*" is any run of characters.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tavolyn::shell
