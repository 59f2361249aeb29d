/*
 * Checks StaticFiles against real files in a temporary folder. The fixture lays out a small front
 * end in dist and one file beside it; each fixture test adds or replaces what it needs, builds its
 * own StaticFiles on a folder and judges what lookup returns for a request path. The bridge tag
 * and the hashed-name rule are plain functions of a string, so their tests touch no disk.
 */
#include "shell/browser_host/static_files.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "assets/asset_table.hpp"
#include "shell/bridge_script.hpp"
#include "shell/context/asset_build.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::shell {
namespace {

// Replaces the file if it exists, which the caching test relies on to change a file between
// lookups. Binary mode keeps "\r\n" as written on every platform, and the temporary stream closes
// before the function returns, so a lookup right after sees the whole text.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(InjectBridgeTag, GoesFirstIntoTheHead) {
  const std::string tag = "<script src=\"/__host/bridge.js\"></script>";
  EXPECT_EQ(inject_bridge_tag("<html><head><script src=a.js></script></head></html>"),
            "<html><head>" + tag + "<script src=a.js></script></head></html>");
  // The head is matched in any letter case and with attributes; the tag goes after its closing
  // bracket.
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
    // Sits beside dist, not in it, so the word "outside" in a reply means that a path left the
    // folder.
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

  // The last two name no file in dist: they stand for the front end's own routes and get the page.
  for (const char* route : {"/", "/index.html", "/orders/12", "/settings"}) {
    auto page = files.lookup(route);
    ASSERT_TRUE(page) << route;
    EXPECT_NE(page->body.find("<head><script src=\"/__host/bridge.js\"></script></head>"), std::string::npos)
        << route;
  }
  // A missing asset gets nothing rather than the page, or the browser would be handed HTML where
  // it asked for a script.
  EXPECT_FALSE(files.lookup("/assets/missing.js"));
}

TEST_F(StaticFilesTest, NeverLeavesTheFolder) {
  StaticFiles files(dir_ / "dist");
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/..", "/a\\..\\secret.txt", "relative"}) {
    auto f = files.lookup(path);
    // Either no result or the page will do here; only the outside file's text fails.
    EXPECT_TRUE(!f || f->body.find("outside") == std::string::npos) << path;
  }
  // The link points at dist's parent, so the path below has no dots to object to and names a file
  // that exists, yet must still be refused.
  std::filesystem::create_directory_symlink(dir_.path(), dir_ / "dist/link");
  EXPECT_FALSE(files.lookup("/link/secret.txt"));
}

TEST(HasContentHash, OnlyTheBuildsHashedAssetNames) {
  struct Case {
    const char* path;
    bool hashed;
  };
  // The hash is exactly eight characters after a dash, and may itself hold dashes: "CA-6OSL6"
  // counts, seven or nine digits do not. A name must stand before the dash, and the file must lie
  // directly in /assets/.
  const Case cases[] = {
      {"/assets/index-CA__TuQ9.js", true},
      {"/assets/index-Bo-MUBRW.css", true},
      {"/assets/index.es-7HNRlcMz.js", false},  // the hash stands before the first dot
      {"/assets/signed-in-home-CA-6OSL6.js", true},
      {"/assets/app.js", false},
      {"/assets/app-1234567.js", false},
      {"/assets/app-123456789.js", false},
      {"/assets/-12345678.js", false},
      {"/assets/sub/app-12345678.js", false},
      {"/index-12345678.js", false},
      {"/favicon.svg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::has_content_hash(c.path), c.hashed) << c.path;
}

// Text files travel compressed, the page carries the hashes of every script
// it may run, and each kind of file gets its own caching.
TEST_F(StaticFilesTest, CompressesHashesAndSaysHowLongToKeep) {
  const std::string inline_script = "\n      document.documentElement.classList.add('x');\n    ";
  const std::string big_script(4000, ';');
  write(dir_ / "dist/index.html", "<html><head>\r\n<script>" + inline_script + "</script>\r\n"
                                  "<script type=module src=\"/assets/index-1a2B3c4D.js\"></script></head><body></body></html>");
  // The fixture's app.js is still in the folder, so its hash is expected too, and first, though
  // this page never names it.
  write(dir_ / "dist/assets/index-1a2B3c4D.js", big_script);
  write(dir_ / "dist/favicon.svg", "<svg/>");
  StaticFiles files(dir_ / "dist");

  auto page = files.lookup("/kds");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->is_page);
  EXPECT_EQ(page->caching, assets::Caching::never);
  // Every .js file of the folder in path order, then the page's inline script
  // as the browser reads it (newlines made plain).
  EXPECT_EQ(page->script_hashes, (std::vector<std::string>{script_hash("console.log(1)"), script_hash(big_script),
                                                           script_hash(normalize_newlines(inline_script))}));

  auto js = files.lookup("/assets/index-1a2B3c4D.js");
  ASSERT_TRUE(js);
  // The name carries a hash, so new content would come under a new name and this copy can be kept.
  EXPECT_EQ(js->caching, assets::Caching::for_good);
  ASSERT_FALSE(js->brotli.empty());
  EXPECT_LT(js->brotli.size(), 100u);
  EXPECT_EQ(assets::brotli_decode(js->brotli), big_script);
  EXPECT_TRUE(js->script_hashes.empty());

  auto icon = files.lookup("/favicon.svg");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->caching, assets::Caching::revalidate);
  EXPECT_TRUE(icon->brotli.empty()) << "too small to be worth it";
  EXPECT_FALSE(icon->etag.empty());

  // Kept once read; read again (with a new tag) once the file changes.
  EXPECT_EQ(files.lookup("/favicon.svg"), icon);
  EXPECT_EQ(files.lookup("/./favicon.svg"), icon);
  // Eleven bytes instead of six, so the files differ in size even if both writes get the same
  // modification time.
  write(dir_ / "dist/favicon.svg", "<svg></svg>");
  auto changed = files.lookup("/favicon.svg");
  EXPECT_EQ(changed->body, "<svg></svg>");
  EXPECT_NE(changed->etag, icon->etag);
  // The page by another spelling is still the page, bridge and all.
  auto again = files.lookup("/./index.html");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->is_page);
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
