#include "shell/browser_host/static_files.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "shell/bridge_script.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::shell {
namespace {

void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(InjectBridgeTag, GoesFirstIntoTheHead) {
  const std::string tag = "<script src=\"/__host/bridge.js\"></script>";
  EXPECT_EQ(inject_bridge_tag("<html><head><script src=a.js></script></head></html>"),
            "<html><head>" + tag + "<script src=a.js></script></head></html>");
  EXPECT_EQ(inject_bridge_tag("<HTML><HEAD lang=\"en\"><title>x</title>"),
            "<HTML><HEAD lang=\"en\">" + tag + "<title>x</title>");
  // A <header> element is not the head; without a head the tag goes first.
  EXPECT_EQ(inject_bridge_tag("<body><header>x</header></body>"), tag + "<body><header>x</header></body>");
}

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write(dir_ / "dist/index.html", "<html><head></head><body>app</body></html>");
    write(dir_ / "dist/assets/app.js", "console.log(1)");
    write(dir_ / "secret.txt", "outside");
  }
  testing::TempDir dir_;
};

TEST_F(StaticFilesTest, ServesFilesAndThePageForRoutes) {
  StaticFiles files(dir_ / "dist");
  ASSERT_TRUE(files.has_front_end());
  auto js = files.lookup("/assets/app.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->body, "console.log(1)");
  EXPECT_EQ(js->content_type, "text/javascript; charset=utf-8");

  for (const char* route : {"/", "/index.html", "/orders/12", "/settings"}) {
    auto page = files.lookup(route);
    ASSERT_TRUE(page) << route;
    EXPECT_NE(page->body.find("<head><script src=\"/__host/bridge.js\"></script></head>"), std::string::npos)
        << route;
  }
  EXPECT_FALSE(files.lookup("/assets/missing.js"));
}

TEST_F(StaticFilesTest, NeverLeavesTheFolder) {
  StaticFiles files(dir_ / "dist");
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/..", "/a\\..\\secret.txt", "relative"}) {
    auto f = files.lookup(path);
    EXPECT_TRUE(!f || f->body.find("outside") == std::string::npos) << path;
  }
  std::filesystem::create_directory_symlink(dir_.path(), dir_ / "dist/link");
  EXPECT_FALSE(files.lookup("/link/secret.txt"));
}

TEST_F(StaticFilesTest, PlaceholderWithoutAFrontEnd) {
  StaticFiles files(dir_ / "missing");
  EXPECT_FALSE(files.has_front_end());
  auto page = files.lookup("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("/__host/bridge.js"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::shell
