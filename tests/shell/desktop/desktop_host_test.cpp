// Opens the real windows on a private X server and drives the bridge from a
// page of our own: the bridge exists in both windows with their labels, calls
// are answered (results and errors), events reach every window, the page
// policy blocks a script whose hash it does not name, navigation away from
// the front end is refused, and destroying the last window ends the loop.
#include "shell/desktop/desktop_host.hpp"

#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <glib.h>

#include <map>
#include <set>

#include "call_later.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "shell/context/asset_build.hpp"
#include "testing/temp_dir.hpp"
#include "xvfb.hpp"

namespace tavolyn::shell {
namespace {

const char* kPage = R"(<!doctype html>
<html><head>
<script>
(function () {
  var b = window.__TAVOLYN_BRIDGE__;
  if (!b) return;
  b.onEvent(function (m) { b.invoke("report", { kind: "event", message: m }); });
  b.invoke("echo", { path: location.pathname + location.search })
    .then(function (r) { return b.invoke("report", { kind: "echo", result: r }); })
    .then(function () { return b.invoke("fail", {}); })
    .catch(function (e) { b.invoke("report", { kind: "error", error: e }); });
})();
</script>
<script src="/assets/app.js"></script>
</head><body>page</body></html>
)";

const char* kAppScript = R"(window.__TAVOLYN_BRIDGE__.invoke("report", { kind: "external" });
setTimeout(function () { location.href = "http://127.0.0.1:9/elsewhere"; }, 0);
)";

// The stored page carries one more inline script than its hash list names.
assets::AssetTable test_assets(BuiltAssets& built) {
  built = build_assets({{"/index.html", kPage}, {"/assets/app.js", kAppScript}});
  std::string page = kPage;
  page.insert(page.find("</head>"),
              "<script>window.__TAVOLYN_BRIDGE__.invoke(\"report\", { kind: \"unhashed\" });</script>");
  for (auto& [path, index] : built.files) {
    if (path == "/index.html") {
      index = built.streams.size();
      built.streams.push_back(brotli_encode(page));
    }
  }
  return to_table(built);
}

using testing::call_later;

// A desktop host with its two windows created, on a private X server.
class DesktopHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "no Xvfb";
    assets_ = test_assets(built_);
    build_application_context(context_);
    context_.assets = &assets_;
    auto host = DesktopHost::create(context_, dir_ / "webview");
    ASSERT_TRUE(host.ok()) << host.error();
    host_ = std::move(*host);
    ASSERT_TRUE(host_->create_windows().ok());
  }

  void close_windows() {
    host_->destroy("kds-expo", [](Status) {});
    host_->destroy("main", [](Status) {});
  }

  testing::Xvfb xvfb_;
  testing::TempDir dir_;
  BuiltAssets built_;
  assets::AssetTable assets_;
  ApplicationContext context_;
  std::unique_ptr<DesktopHost> host_;
};

TEST_F(DesktopHostTest, BridgeCallsEventsPolicyAndClose) {
  std::multimap<std::string, std::string> reports;  // window label -> report JSON
  std::set<std::string> echoed;
  std::map<std::string, std::set<std::string>> kinds;  // window label -> kinds of report seen
  bool event_sent = false;
  bool closing = false;
  bool finished = false;
  DesktopHost* h = host_.get();

  auto finish = [&] {
    if (finished) return;
    finished = true;
    close_windows();
  };
  FrontendTarget target = [&](FrontendCall call, FrontendResponder respond) {
    if (call.name == "echo") return respond({true, call.body});
    if (call.name == "fail") return respond({false, "\"nope\""});
    if (call.name != "report") return respond({false, "\"Command " + call.name + " not found\""});
    reports.emplace(call.window_label, call.body);
    auto body = json::parse(call.body);
    std::string kind = body.ok() && body->find("kind") ? body->find("kind")->as_string() : "";
    if (kind == "echo") echoed.insert(call.window_label);
    kinds[call.window_label].insert(kind);
    respond({true, "null"});
    if (echoed.size() == 2 && !event_sent) {
      event_sent = true;
      h->push_event(std::make_shared<const std::string>(R"({"event":"kot:created","id":7,"payload":{"kotId":"k1"}})"));
    }
    // Once both windows have told everything they must (their pages report
    // in any order, the slower the busier the machine), give an unhashed
    // script the time to report what it must not, then close.
    auto told_all = [&](const std::string& label) {
      const auto& seen = kinds[label];
      return seen.count("echo") && seen.count("error") && seen.count("event") && seen.count("external");
    };
    if (!closing && told_all("main") && told_all("kds-expo")) {
      closing = true;
      call_later(300, finish);
    }
  };
  guint guard = call_later(60'000, finish);

  auto status = h->run([&]() -> Status {
    h->set_target(target);
    return {};
  });
  g_source_remove(guard);
  ASSERT_TRUE(status.ok()) << status.error();

  auto reports_of = [&](const std::string& label) {
    std::vector<std::string> out;
    for (auto [it, end] = reports.equal_range(label); it != end; ++it) out.push_back(it->second);
    return out;
  };
  for (const std::string label : {"main", "kds-expo"}) {
    std::string all;
    for (const auto& r : reports_of(label)) all += r + "\n";
    // Each window's page loaded at its own address, with the call's result.
    // The page file opens at "/", the address the front end's router serves.
    const char* path = label == "main" ? "/" : "/kds?mode=expo";
    EXPECT_NE(all.find(std::string(R"("result":{"path":")") + path + "\"}"), std::string::npos) << label << "\n" << all;
    EXPECT_NE(all.find(R"({"kind":"error","error":"nope"})"), std::string::npos) << all;
    EXPECT_NE(all.find(R"({"kind":"event","message":{"event":"kot:created","id":7,"payload":{"kotId":"k1"}}})"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(R"({"kind":"external"})"), std::string::npos) << all;
    EXPECT_EQ(all.find("unhashed"), std::string::npos) << "the policy let an unnamed inline script run";
  }
  EXPECT_TRUE(event_sent);
}

// The restart ends the windows from a command's thread, as a close would.
TEST_F(DesktopHostTest, QuitFromAnotherThreadEndsTheLoopNormally) {
  DesktopHost* h = host_.get();
  bool guard_fired = false;
  guint guard = call_later(60'000, [&] {
    guard_fired = true;
    close_windows();
  });
  std::thread asker;
  auto status = h->run([&]() -> Status {
    h->set_target([](FrontendCall, FrontendResponder respond) { respond({true, "null"}); });
    asker = std::thread([h] { h->quit(); });
    return {};
  });
  asker.join();
  if (!guard_fired) g_source_remove(guard);
  EXPECT_TRUE(status.ok()) << status.error();
  EXPECT_FALSE(guard_fired) << "quit() did not end the event loop";
}

TEST(WindowFit, NeverLargerThanTheWorkAreaNorSmallerThanTheMinimum) {
  struct Case {
    const char* name;
    int area_width, area_height;
    shell::WindowFit want;
  };
  // The main window: 1280 x 800, at least 1024 x 768.
  const Case cases[] = {
      {"a large screen keeps the window's own size", 1920, 1040, {1280, 800, false}},
      {"exactly its size", 1280, 800, {1280, 800, false}},
      {"a 1024 x 768 screen", 1024, 768, {1024, 768, true}},
      {"wide but short", 1920, 780, {1280, 780, true}},
      {"smaller than the minimum", 800, 600, {1024, 768, true}},
  };
  for (const auto& c : cases) {
    auto fit = shell::fit_to_work_area(1280, 800, 1024, 768, c.area_width, c.area_height);
    EXPECT_EQ(std::tuple(fit.width, fit.height, fit.maximize), std::tuple(c.want.width, c.want.height, c.want.maximize))
        << c.name;
  }
}

TEST(DesktopBridgeScript, CarriesTheWindowLabelAsAString) {
  auto script = desktop_bridge_script("kds-\"expo\"");
  EXPECT_NE(script.find(R"(windowLabel: "kds-\"expo\"")"), std::string::npos);
  EXPECT_EQ(script.find("__TAVOLYN_WINDOW_LABEL__"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::shell
