/*
 * Checks how the built front end is looked up and served, from a request path to the body, content
 * type and security policy that go out. Most tests run on a small made-up front end, which
 * build_assets packs and to_table turns into the lookup table; the last one walks the front end
 * embedded in the program. The recurring concern is the page's policy: a script whose hash is not
 * named there would be blocked by the browser, so expected hashes are worked out here with
 * script_hash and searched for in the policy text. Smaller tests feed the policy, inline script
 * and Brotli helpers directly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "shell/context/app_config.hpp"
#include "shell/context/asset_build.hpp"
#include "shell/context/frontend_assets.hpp"

namespace tavolyn::shell {
namespace {

// Just enough of a WAV header to be recognised by its first bytes, followed by 64 filler bytes.
// Equal fill gives byte-identical files, which the test of shared streams needs.
std::string wav(char fill) {
  std::string w = "RIFF";
  // The length is passed because the text holds zero bytes; without it the string would end after
  // the first byte.
  w += std::string("\x24\x00\x00\x00", 4);
  w += "WAVEfmt ";
  w += std::string(64, fill);
  return w;
}

// Each oddity in this page is checked further down: CRLF line ends, a script with a source, a
// script inside a comment, and a tag in capitals.
const char* kPage =
    "<!doctype html>\r\n<html><head>\r\n<script>\r\n  applyTheme();\r\n</script>\r\n"
    "<script type=\"module\" crossorigin src=\"/assets/app-1.js\"></script>\r\n"
    "<!-- <script>commented()</script> -->\r\n"
    "<SCRIPT>second()</SCRIPT>\r\n"
    "<link rel=\"stylesheet\" href=\"/assets/app-1.css\"></head><body></body></html>\r\n";

class FrontEndAssets : public ::testing::Test {
 protected:
  FrontEndAssets()
      : built_(build_assets({{"/index.html", kPage},
                             {"/assets/app-1.js", "console.log('app');"},
                             {"/assets/chunk-2.js", "export const x = 1;"},
                             {"/assets/app-1.css", "body{color:red}"},
                             {"/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
                             {"/sounds/kot-ready-bell.wav", wav('a')},
                             {"/sounds/new-kot-alert.wav", wav('a')},
                             {"/notes.txt", "hello"},
                             {"/LICENSE", "text"}})),
        table_(to_table(built_)) {}

  // A failed lookup is recorded, then an empty asset is returned, so the calling test goes on to
  // its own checks without reading a value from a failed result.
  FrontEndAsset find(std::string_view path) {
    auto r = find_front_end_asset(table_, kContentSecurityPolicy, path);
    EXPECT_TRUE(r.ok()) << path;
    return r.ok() ? *r : FrontEndAsset{};
  }

  // Must stay declared above table_: members are initialised in declaration order, and table_ is
  // made from this one.
  BuiltAssets built_;
  assets::AssetTable table_;
};

TEST_F(FrontEndAssets, PathsResolveWithTheirFallbacks) {
  struct Case {
    const char* request;
    const char* used;
  };
  // Anything that names no file gets the page, so the front end's own routes such as /kds/grill
  // survive a reload. The match is case-sensitive (/Index.html is not found and falls back), and
  // percent escapes are decoded first: %2D becomes the hyphen of new-kot-alert.wav.
  for (const auto& c : {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/kds", "/index.html"},
                        Case{"/kds/grill", "/index.html"}, Case{"/assets/", "/index.html"},
                        Case{"/assets/app-1.css", "/assets/app-1.css"},
                        Case{"/sounds/new%2Dkot-alert.wav", "/sounds/new-kot-alert.wav"},
                        Case{"/sounds/rush-alert.wav", "/index.html"}, Case{"/index", "/index.html"},
                        Case{"/Index.html", "/index.html"}}) {
    EXPECT_EQ(find(c.request).path, c.used) << c.request;
  }
}

TEST_F(FrontEndAssets, ContentTypesBySignatureThenExtension) {
  EXPECT_EQ(find("/index.html").content_type, "text/html");
  EXPECT_EQ(find("/assets/app-1.js").content_type, "text/javascript");
  EXPECT_EQ(find("/assets/app-1.css").content_type, "text/css");
  EXPECT_EQ(find("/favicon.svg").content_type, "image/svg+xml");
  EXPECT_EQ(find("/sounds/kot-ready-bell.wav").content_type, "audio/x-wav");
  EXPECT_EQ(find("/notes.txt").content_type, "text/html");  // an extension no rule knows
  EXPECT_EQ(find("/LICENSE").content_type, "application/octet-stream");
  // This sound is not in the table, so the type is that of the page served in its place, not of a
  // WAV file.
  EXPECT_EQ(find("/sounds/rush-alert.wav").content_type, "text/html");
}

TEST_F(FrontEndAssets, IdenticalFilesShareOneStream) {
  EXPECT_EQ(find("/sounds/kot-ready-bell.wav").body, wav('a'));
  EXPECT_EQ(find("/sounds/new-kot-alert.wav").body, wav('a'));
  // Nine files but eight streams: the two sounds have the same bytes, all other contents differ.
  EXPECT_EQ(built_.streams.size(), built_.files.size() - 1);
}

TEST_F(FrontEndAssets, PagePolicyNamesEveryScriptByHash) {
  auto page = find("/index.html");
  ASSERT_TRUE(page.policy.has_value());
  // Stored with line feeds only, as the browser reads it.
  EXPECT_EQ(page.body.find('\r'), std::string::npos);
  const std::string policy = *page.policy;
  const std::vector<std::string> expected = {
      script_hash("console.log('app');"), script_hash("export const x = 1;"),  // every script file, path order
      script_hash("\n  applyTheme();\n"), script_hash("second()"),              // then the page's inline scripts
  };
  std::string want = "script-src 'self'";
  // The semicolon added to the search text closes the directive, so the check also fails if a
  // source is missing, out of order or added after the last hash.
  for (const auto& h : expected) want += " " + h;
  EXPECT_NE(policy.find(want + ";"), std::string::npos) << policy;
  EXPECT_EQ(policy.find(script_hash("commented()")), std::string::npos);
  // The other directives stay as configured.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_NE(policy.find("connect-src ipc: http://ipc.localhost ws://localhost:* http://localhost:*"),
            std::string::npos);
}

TEST_F(FrontEndAssets, ServedResponsesCarryTheirHeaders) {
  // Gives an empty optional for an absent header, so a comparison with text fails instead of
  // passing on an empty string.
  auto header = [](const AssetResponse& r, std::string_view name) -> std::optional<std::string> {
    for (const auto& [k, v] : r.headers) {
      if (k == name) return v;
    }
    return std::nullopt;
  };
  // The query is dropped before the lookup, then /kds falls back to the page; the style sheet
  // request below also drops a fragment.
  auto page = serve_front_end_request(table_, kContentSecurityPolicy, "tavolyn://localhost/kds?mode=expo",
                                      "tavolyn://localhost");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(header(page, "Content-Type"), "text/html");
  EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), "tavolyn://localhost");
  ASSERT_TRUE(header(page, "Content-Security-Policy").has_value());

  auto css = serve_front_end_request(table_, kContentSecurityPolicy, "tavolyn://localhost/assets/app-1.css?v=2#x",
                                     "tavolyn://localhost");
  EXPECT_EQ(css.body, "body{color:red}");
  EXPECT_EQ(header(css, "Content-Type"), "text/css");
  // The policy belongs to the page alone; other files go out without it.
  EXPECT_FALSE(header(css, "Content-Security-Policy").has_value());
}

TEST(CompletePolicy, AddsSelfAndCreatesTheDirectiveWhenMissing) {
  EXPECT_EQ(complete_policy("default-src 'self'", {"'sha256-A='"}), "default-src 'self'; script-src 'self' 'sha256-A='");
  // 'self' goes to the front, the sources already there keep their place, and the hashes follow at
  // the end of the same directive.
  EXPECT_EQ(complete_policy("script-src 'unsafe-eval'; img-src *", {"'sha256-A='"}),
            "script-src 'self' 'unsafe-eval' 'sha256-A='; img-src *");
  // With no hashes to add, the text comes back unchanged.
  EXPECT_EQ(complete_policy(kContentSecurityPolicy, {}), kContentSecurityPolicy);
}

TEST(InlineScripts, TakesOnlyScriptsWithoutSource) {
  // The attribute must be src itself: data-src does not count as a source, so "two" is taken in
  // spite of its type, while the unquoted and the single-quoted src both rule their scripts out.
  auto scripts = inline_scripts(
      "<script src=a.js></script><script>one</script><script type='text/x' data-src=\"x\">two</script>"
      "<scripty>no</scripty><script src='b.js' >three</script>");
  EXPECT_EQ(scripts, (std::vector<std::string>{"one", "two"}));
}

TEST(BrotliDecode, RejectsATruncatedStream) {
  std::string big(100000, 'x');
  // Every seventh byte is changed so that the input is not one long run: position 0 gets 'a', 7
  // gets 'h', 14 gets 'o'.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  auto stream = brotli_encode(big);
  EXPECT_EQ(assets::brotli_decode(stream), big);
  EXPECT_FALSE(assets::brotli_decode(stream.substr(0, stream.size() / 2)).has_value());
}

// The front end this program was built with: whatever page it serves, its
// policy names every script of it by its hash.
TEST(EmbeddedFrontEnd, ServedPagePolicyNamesEveryScriptByItsHash) {
  const assets::AssetTable& table = assets::embedded_frontend();
  auto page = find_front_end_asset(table, kContentSecurityPolicy, "/");
  ASSERT_TRUE(page.ok());
  ASSERT_TRUE(page->policy.has_value());
  const std::string& policy = *page->policy;
  std::set<std::string> script_sources;
  {
    std::smatch m;
    auto start = policy.find("script-src ");
    ASSERT_NE(start, std::string::npos);
    // If script-src is the last directive, find gives npos and the count becomes huge; substr then
    // stops at the end of the text. The result is kept in a named string because the regex
    // iterators point into it.
    std::string directive = policy.substr(start, policy.find(';', start) - start);
    // Matches each source in single quotes, quotes included, the same form that script_hash
    // returns.
    std::regex token("'[^']+'");
    for (auto it = std::sregex_iterator(directive.begin(), directive.end(), token); it != std::sregex_iterator(); ++it) {
      script_sources.insert(it->str());
    }
  }
  EXPECT_TRUE(script_sources.contains("'self'"));
  for (const auto& s : inline_scripts(page->body)) {
    EXPECT_TRUE(script_sources.contains(script_hash(s))) << "inline script not in the policy: " << s.substr(0, 60);
  }
  // The page may load any of these files, also ones its HTML does not mention, so each one's hash
  // has to be in the page's policy, while the file itself carries none.
  for (const auto& path : table.paths()) {
    if (!path.ends_with(".js")) continue;
    auto file = find_front_end_asset(table, kContentSecurityPolicy, path);
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->policy.has_value());
    EXPECT_TRUE(script_sources.contains(script_hash(file->body))) << path;
  }
}

}  // namespace
}  // namespace tavolyn::shell
