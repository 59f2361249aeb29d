// The expo station's window moved by name through the command table, as its
// own page and the billing screen call it: no session, and a host whose
// window system refuses or that has no such window.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "command_runtime_fixture.hpp"

namespace tavolyn::commands::testing {
namespace {

// Windows that note each change and refuse the ones the test names.
class TwinWindows final : public WindowControl {
 public:
  bool exists(std::string_view label) const override { return labels.count(std::string(label)) > 0; }
  Status show(std::string_view label) const override { return change("show", label); }
  Status focus(std::string_view label) const override { return change("focus", label); }
  Status hide(std::string_view label) const override { return change("hide", label); }

  std::map<std::string, bool> labels{{"main", true}, {"kds-expo", false}};  // label, visible
  std::map<std::string, std::string> refuse;                                // change, error text
  mutable std::vector<std::string> done;

 private:
  Status change(const std::string& what, std::string_view label) const {
    if (auto r = refuse.find(what); r != refuse.end()) return err(r->second);
    done.push_back(what + " " + std::string(label));
    return {};
  }
};

class ExpoWindowTest : public RuntimeFixture {
 protected:
  ExpoWindowTest() : RuntimeFixture(CommandContext{nullptr, {}, AppHandle({}, &windows_)}) {}
  static TwinWindows windows_;
  void SetUp() override { windows_ = TwinWindows{}; }
};
TwinWindows ExpoWindowTest::windows_;

TEST_F(ExpoWindowTest, OpenShowsThenFocusesAndCloseHidesWithoutASession) {
  struct Step {
    std::string command;
    std::vector<std::string> done;  // the window changes so far
  };
  const std::vector<Step> steps = {
      {"open_expo_window", {"show kds-expo", "focus kds-expo"}},
      // Shown already: shown and focused again.
      {"open_expo_window", {"show kds-expo", "focus kds-expo", "show kds-expo", "focus kds-expo"}},
      {"close_expo_window", {"show kds-expo", "focus kds-expo", "show kds-expo", "focus kds-expo", "hide kds-expo"}},
  };
  for (const auto& step : steps) {
    auto reply = call(step.command, "{}");
    EXPECT_TRUE(reply.ok) << step.command << ": " << reply.json;
    EXPECT_EQ(reply.json, "null") << step.command;
    EXPECT_EQ(windows_.done, step.done) << step.command;
  }
}

TEST_F(ExpoWindowTest, RefusalsOfTheWindowSystemAreNamedAndAShowFailureStopsBeforeTheFocus) {
  const struct {
    std::string command, refused, error;
    std::vector<std::string> done;
  } cases[] = {
      {"open_expo_window", "show", R"("Failed to show expo window: no display")", {}},
      {"open_expo_window", "focus", R"("Failed to focus expo window: no display")", {"show kds-expo"}},
      {"close_expo_window", "hide", R"("Failed to hide expo window: no display")", {}},
  };
  for (const auto& c : cases) {
    windows_ = TwinWindows{};
    windows_.refuse[c.refused] = "no display";
    auto reply = call(c.command, "{}");
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, c.error) << c.command;
    EXPECT_EQ(windows_.done, c.done) << c.command;
  }
}

TEST_F(ExpoWindowTest, WithoutTheWindowOpeningFailsAndClosingDoesNothing) {
  windows_.labels.erase("kds-expo");
  auto opened = call("open_expo_window", "{}");
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.json, R"("Expo window not found. Restart the application.")");
  auto closed = call("close_expo_window", "{}");
  EXPECT_TRUE(closed.ok) << closed.json;
  EXPECT_EQ(closed.json, "null");
  EXPECT_TRUE(windows_.done.empty());
}

// The browser host has no windows of its own.
class NoWindowsTest : public RuntimeFixture {};

TEST_F(NoWindowsTest, AHostWithoutWindowsHasNoExpoWindow) {
  auto opened = call("open_expo_window", "{}");
  EXPECT_EQ(opened.json, R"("Expo window not found. Restart the application.")");
  auto closed = call("close_expo_window", R"({"token":"ignored"})");
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.json, "null");
}

}  // namespace
}  // namespace tavolyn::commands::testing
