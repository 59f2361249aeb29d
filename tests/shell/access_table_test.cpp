/*
 * Pins down which operations a page may call, decided by the operation's name, the label of its
 * window and the origin of the page. A table of cases runs through one shared AccessTable, and
 * each refusal must also carry the exact error text. Two smaller tests hold the size of the table
 * and the matching of patterns with a star, which the window labels with a "kds-" prefix
 * illustrate.
 */
#include <gtest/gtest.h>

#include "shell/context/access_table.hpp"

namespace tavolyn::shell {
namespace {

// One question to the table and the expected answer. The name goes into the expected error text as
// well, so it has to be written just as a page would send it.
struct Case {
  const char* name;
  const char* window;
  PageOrigin origin;
  bool allowed;
};

class AccessTableCases : public ::testing::TestWithParam<Case> {};

TEST_P(AccessTableCases, DecidesByOperationWindowAndOrigin) {
  const Case& c = GetParam();
  // Built on the first case and shared by the later ones; check leaves nothing behind that a later
  // case relies on.
  static const AccessTable table = AccessTable::standard();
  auto status = table.check(c.name, c.window, c.origin);
  // The message names operation and window, because the test's own name only carries the number of
  // the case.
  EXPECT_EQ(status.ok(), c.allowed) << c.name << " from " << c.window;
  if (!c.allowed) {
    // The text is the same whether the operation, the window or the origin was the reason, so a
    // caller cannot tell from it which one failed.
    EXPECT_EQ(status.error(), std::string("Command ") + c.name + " not allowed by ACL");
  }
}

constexpr PageOrigin L = PageOrigin::local;
constexpr PageOrigin R = PageOrigin::remote;

INSTANTIATE_TEST_SUITE_P(
    Table, AccessTableCases,
    ::testing::Values(
        // what the front end uses, from both windows
        Case{"plugin:store|load", "main", L, true}, Case{"plugin:store|set", "kds-expo", L, true},
        Case{"plugin:store|get", "main", L, true}, Case{"plugin:store|has", "main", L, true},
        Case{"plugin:store|delete", "kds-expo", L, true}, Case{"plugin:store|save", "main", L, true},
        Case{"plugin:event|listen", "kds-expo", L, true}, Case{"plugin:event|emit", "main", L, true},
        Case{"plugin:event|unlisten", "main", L, true}, Case{"plugin:event|emit_to", "main", L, true},
        Case{"plugin:dialog|open", "main", L, true}, Case{"plugin:dialog|save", "main", L, true},
        Case{"plugin:autostart|enable", "main", L, true}, Case{"plugin:autostart|is_enabled", "kds-expo", L, true},
        // window: four changes and the reads pass, the rest is refused in both windows
        Case{"plugin:window|destroy", "main", L, true}, Case{"plugin:window|hide", "kds-expo", L, true},
        Case{"plugin:window|show", "main", L, true}, Case{"plugin:window|set_focus", "main", L, true},
        Case{"plugin:window|is_visible", "kds-expo", L, true}, Case{"plugin:window|theme", "main", L, true},
        Case{"plugin:window|close", "main", L, false}, Case{"plugin:window|close", "kds-expo", L, false},
        Case{"plugin:window|minimize", "main", L, false}, Case{"plugin:window|maximize", "kds-expo", L, false},
        Case{"plugin:window|set_title", "main", L, false}, Case{"plugin:window|create", "main", L, false},
        // store operations outside the six
        Case{"plugin:store|keys", "main", L, false}, Case{"plugin:store|clear", "main", L, false},
        Case{"plugin:store|get_store", "kds-expo", L, false}, Case{"plugin:store|reset", "main", L, false},
        // no shell, no log
        Case{"plugin:shell|open", "main", L, false}, Case{"plugin:shell|execute", "kds-expo", L, false},
        Case{"plugin:log|log", "main", L, false},
        Case{"plugin:webview|create_webview", "main", L, false},
        Case{"plugin:app|app_hide", "main", L, false}, Case{"plugin:app|version", "main", L, true},
        Case{"plugin:nothing|here", "main", L, false},
        // window labels: "main", "kds" and "kds-*" only, case-sensitive
        Case{"plugin:store|set", "kds", L, true}, Case{"plugin:store|set", "kds-", L, true},
        Case{"plugin:store|set", "kds-station-2", L, true}, Case{"plugin:store|set", "Main", L, false},
        Case{"plugin:store|set", "MAIN", L, false}, Case{"plugin:store|set", "kdsx", L, false},
        Case{"plugin:store|set", "KDS-expo", L, false}, Case{"plugin:store|set", "mainx", L, false},
        Case{"plugin:store|set", "", L, false},
        // pages of another origin get nothing of the table
        Case{"plugin:store|set", "main", R, false}, Case{"plugin:event|listen", "kds-expo", R, false},
        // the program's own commands are outside the table, from any window and label
        Case{"open_expo_window", "main", L, true}, Case{"open_expo_window", "kds-expo", L, true},
        Case{"get_kots", "other", L, true}));

TEST(AccessTable, HoldsTheConfiguredIdentifiersAndGrants) {
  auto table = AccessTable::standard();
  // Adding or removing an entry changes these totals even when no case above names it. An exchange
  // of one entry for another does not, so such a change needs a case of its own.
  EXPECT_EQ(table.identifier_count(), 106u);
  EXPECT_EQ(table.grant_count(), 140u);
}

TEST(GlobMatch, StarMatchesAnyRunIncludingNone) {
  EXPECT_TRUE(glob_matches("kds-*", "kds-"));
  // The first star takes "xx" and the second "yy"; the letters between the stars must appear in
  // their order.
  EXPECT_TRUE(glob_matches("a*b*c", "axxbyyc"));
  EXPECT_TRUE(glob_matches("*", ""));
  // A star may stand for nothing, but the "b" behind it must still be there.
  EXPECT_FALSE(glob_matches("a*b", "a"));
  // Without a star the whole text must be equal; a matching beginning is not enough.
  EXPECT_FALSE(glob_matches("kds", "kds-expo"));
  EXPECT_TRUE(glob_matches("*-expo", "kds-expo"));
}

}  // namespace
}  // namespace tavolyn::shell
