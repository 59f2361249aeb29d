/*
 * Decides which framework operations a page may call. standard expands the grouped rows into one
 * map entry per operation, each holding one or two equal grants; check and is_granted look a name
 * up and try its grants against the page's origin and window label. Refusal is the default: a
 * prefixed name without an entry, or whose grants do not match, is not allowed. Lookups leave the
 * table unchanged.
 */
#include "shell/context/access_table.hpp"

#include <initializer_list>

namespace tavolyn::shell {
namespace {

// The list only points at its elements, which live as long as the row they are written in. Rows
// must therefore be spelled out in place, as in kGranted, not filled from a passing list.
struct GroupGrants {
  std::string_view group;
  std::initializer_list<std::string_view> operations;
  bool doubled;  // listed twice by the configuration; the copy adds nothing
};

// What pages may call. Everything absent is refused: among others the
// window's create, close, minimize, maximize and set_* operations, the
// store's keys, clear, reset and get_store, every shell operation (pages can
// neither open addresses with the system's programs nor start processes) and
// the log group.
const GroupGrants kGranted[] = {
    {"app",
     {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener", "framework_version"},
     false},
    {"event", {"listen", "unlisten", "emit", "emit_to"}, true},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, false},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     false},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
     false},
    {"resources", {"close"}, false},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
     false},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}, true},
    {"window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
      "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
      "is_always_on_top", "internal_toggle_maximize"},
     true},
    {"window", {"show", "hide", "set_focus", "destroy"}, false},
    {"autostart", {"enable", "disable", "is_enabled"}, false},
    {"dialog", {"open", "save", "ask", "confirm", "message"}, false},
    {"store", {"load", "get", "set", "has", "delete", "save"}, false},
};

// "kds" stands beside "kds-*" because that pattern needs the dash: "kds-expo" matches it, "kds"
// and "kds2" do not. The last, empty list holds the web view patterns.
Grant local_grant() { return Grant{PageOrigin::local, {"kds", "kds-*", "main"}, {}}; }

// The origin must be equal and one pattern must match; a grant with both lists empty matches
// nothing.
bool grant_matches(const Grant& g, std::string_view window_label, PageOrigin origin) {
  if (g.origin != origin) return false;
  for (const auto& p : g.window_patterns) {
    if (glob_matches(p, window_label)) return true;
  }
  // Web views carry the label of their window; no grant names web views.
  for (const auto& p : g.webview_patterns) {
    if (glob_matches(p, window_label)) return true;
  }
  return false;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // Tested before the literal case, or a '*' in the text would use up the pattern's star as a
    // plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one character more and tries again after it. "*-x" on "a-b-x": the
      // first '-' matches, 'b' is not 'x', so the star grows to "a-b" and the rest fits.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here; a pattern with characters left over fails, as "main" does on "mai".
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

AccessTable AccessTable::standard() {
  AccessTable table;
  for (const auto& g : kGranted) {
    for (auto op : g.operations) {
      std::string id = std::string(kFrameworkPrefix) + std::string(g.group) + "|" + std::string(op);
      // Appends to what is there, so a group may have several rows, as "window" has.
      auto& list = table.grants_[id];
      list.push_back(local_grant());
      // Raises grant_count but neither identifier_count nor the outcome of a check: the four
      // "event" operations make 4 identifiers and 8 grants.
      if (g.doubled) list.push_back(local_grant());
    }
  }
  return table;
}

std::size_t AccessTable::grant_count() const {
  std::size_t n = 0;
  for (const auto& [id, list] : grants_) n += list.size();
  return n;
}

bool AccessTable::is_granted(std::string_view name, std::string_view window_label, PageOrigin origin) const {
  if (!name.starts_with(kFrameworkPrefix)) return true;
  // The map's std::less<> lets find take the string_view without building a string.
  auto it = grants_.find(name);
  if (it == grants_.end()) return false;
  for (const auto& g : it->second) {
    if (grant_matches(g, window_label, origin)) return true;
  }
  return false;
}

Status AccessTable::check(std::string_view name, std::string_view window_label, PageOrigin origin) const {
  if (is_granted(name, window_label, origin)) return {};
  return err(not_allowed_text(name));
}

}  // namespace tavolyn::shell
