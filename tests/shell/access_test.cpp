/*
 * Checks, without any socket, how a request to the browser host is judged and how its address is
 * taken apart. HostSecrets holds a key and a separate cookie secret, and check_access weighs them
 * against the credentials a request brings. The remaining tests cover the helpers around that
 * decision: finding a cookie, decoding a target with its key, and encoding the path that a
 * redirect sends back.
 */
#include "shell/browser_host/access.hpp"

#include <gtest/gtest.h>

namespace tavolyn::shell {
namespace {

// The Host and Origin texts in the cases below spell this port out, so they have to change
// together with it.
constexpr std::uint16_t kPort = 7420;

// The key is fixed so that the cases can write it out. The cookie secret is read from the object
// instead.
HostSecrets secrets() { return *HostSecrets::with_key("k3y-of-this-launch"); }

TEST(HostSecrets, RandomKeyWhenNoneIsGiven) {
  auto a = *HostSecrets::with_key("");
  auto b = *HostSecrets::with_key("");
  // An empty key asks for a generated one of 64 characters, different on each call.
  EXPECT_EQ(a.key().size(), 64u);
  EXPECT_NE(a.key(), b.key());
  EXPECT_NE(a.cookie_secret(), a.key());
}

TEST(HostSecrets, KeyComparison) {
  auto s = secrets();
  EXPECT_TRUE(s.key_matches("k3y-of-this-launch"));
  // A key cut short, one with a trailing space and an empty one are all refused: the comparison
  // covers the whole text.
  EXPECT_FALSE(s.key_matches("k3y-of-this-launc"));
  EXPECT_FALSE(s.key_matches("k3y-of-this-launch "));
  EXPECT_FALSE(s.key_matches(""));
  // Key and cookie secret are not interchangeable, in either direction.
  EXPECT_FALSE(s.key_matches(s.cookie_secret()));
  EXPECT_TRUE(s.cookie_matches(s.cookie_secret()));
  EXPECT_FALSE(s.cookie_matches(s.key()));
}

TEST(CheckAccess, TableOfRequests) {
  auto s = secrets();
  // The cookie stands second in its header, so it must be found behind another one.
  std::string cookie = "theme=dark; tavolyn_host=" + s.cookie_secret();
  std::string wrong_cookie = "tavolyn_host=" + s.key();  // the key is not the cookie
  std::string_view good_key = "k3y-of-this-launch";
  // The credentials are listed as host, origin, Authorization, Cookie and the key from the
  // address. In the last place {} means that the address has no key, while an empty view means a
  // key that is empty.
  struct Case {
    const char* what;
    RequestCredentials request;
    Access expected;
  };
  // Host and origin come first: a foreign origin without a key is forbidden, not unauthorized.
  // After that a wrong key in the address or a wrong bearer is final, even beside a good cookie.
  // An empty origin passes, but the text "null" does not.
  const Case cases[] = {
      {"bearer key", {"127.0.0.1:7420", "", "Bearer k3y-of-this-launch", "", {}}, Access::allowed},
      {"bearer, any case of the scheme", {"127.0.0.1:7420", "", "bearer k3y-of-this-launch", "", {}}, Access::allowed},
      {"localhost host", {"localhost:7420", "", "Bearer k3y-of-this-launch", "", {}}, Access::allowed},
      {"own origin", {"127.0.0.1:7420", "http://127.0.0.1:7420", "Bearer k3y-of-this-launch", "", {}}, Access::allowed},
      {"cookie", {"127.0.0.1:7420", "http://localhost:7420", "", cookie, {}}, Access::allowed},
      {"key in the address", {"127.0.0.1:7420", "", "", "", good_key}, Access::allowed},
      {"no key", {"127.0.0.1:7420", "", "", "", {}}, Access::unauthorized},
      {"wrong bearer", {"127.0.0.1:7420", "", "Bearer nope", "", {}}, Access::unauthorized},
      {"wrong bearer beats a good cookie", {"127.0.0.1:7420", "", "Bearer nope", cookie, {}}, Access::unauthorized},
      {"basic scheme", {"127.0.0.1:7420", "", "Basic k3y-of-this-launch", "", {}}, Access::unauthorized},
      {"key as cookie", {"127.0.0.1:7420", "", "", wrong_cookie, {}}, Access::unauthorized},
      {"wrong key in the address", {"127.0.0.1:7420", "", "", cookie, std::string_view("x")}, Access::unauthorized},
      {"empty key in the address", {"127.0.0.1:7420", "", "", "", std::string_view("")}, Access::unauthorized},
      {"other origin", {"127.0.0.1:7420", "http://evil.example", "Bearer k3y-of-this-launch", "", {}}, Access::forbidden},
      {"other port origin", {"127.0.0.1:7420", "http://127.0.0.1:9999", "Bearer k3y-of-this-launch", "", {}},
       Access::forbidden},
      {"https origin", {"127.0.0.1:7420", "https://127.0.0.1:7420", "Bearer k3y-of-this-launch", "", {}},
       Access::forbidden},
      {"null origin", {"127.0.0.1:7420", "null", "", cookie, {}}, Access::forbidden},
      {"rebound host name", {"evil.example:7420", "", "Bearer k3y-of-this-launch", "", {}}, Access::forbidden},
      {"host without port", {"127.0.0.1", "", "Bearer k3y-of-this-launch", "", {}}, Access::forbidden},
      {"missing host", {"", "", "Bearer k3y-of-this-launch", "", {}}, Access::forbidden},
      {"other origin without key", {"127.0.0.1:7420", "http://evil.example", "", "", {}}, Access::forbidden},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_access(c.request, s, kPort), c.expected) << c.what;
  }
}

TEST(FindCookie, PicksTheNamedCookie) {
  EXPECT_EQ(find_cookie("a=1; tavolyn_host=abc; b=2", "tavolyn_host"), "abc");
  // The name must match as a whole, so tavolyn_host_old is passed over, and the space after the
  // semicolon may be missing.
  EXPECT_EQ(find_cookie("tavolyn_host_old=x;tavolyn_host=y", "tavolyn_host"), "y");
  // A cookie that is not there gives the same empty text as an empty header.
  EXPECT_EQ(find_cookie("a=1", "tavolyn_host"), "");
  EXPECT_EQ(find_cookie("", "tavolyn_host"), "");
}

TEST(SplitTarget, DecodesPathAndKey) {
  auto t = *split_target("/__host/invoke/plugin%3Astore%7Cset");
  EXPECT_EQ(t.path, "/__host/invoke/plugin:store|set");
  EXPECT_FALSE(t.has_query_key);

  // In the query %2B is a plus sign and a bare plus is a space, so "a%2Bb+c" becomes "a+b c".
  // Other parameters are passed over, with or without a value.
  t = *split_target("/orders?x=1&key=a%2Bb+c&y");
  EXPECT_EQ(t.path, "/orders");
  EXPECT_TRUE(t.has_query_key);
  EXPECT_EQ(t.query_key, "a+b c");

  // A key without "=" counts as given but empty, so it is still judged as a key.
  t = *split_target("/?key");
  EXPECT_TRUE(t.has_query_key);
  EXPECT_EQ(t.query_key, "");

  // An escape that is cut off or not hexadecimal fails the whole target.
  EXPECT_FALSE(split_target("/a%2").ok());
  EXPECT_FALSE(split_target("/a%zz").ok());
}

TEST(RedirectTarget, StaysAPathOfThisHost) {
  struct Case {
    const char* decoded_path;
    const char* location;
  };
  // The input is already decoded, so a percent sign in it is plain text and is encoded again:
  // "/%41" becomes "/%2541", not "/A".
  const Case cases[] = {
      {"/", "/"},
      {"", "/"},
      {"/kds/kitchen", "/kds/kitchen"},
      {"/a-b_c.d~e!$&'()*+,;=:@x", "/a-b_c.d~e!$&'()*+,;=:@x"},
      // A header of its own, a space or a quote cannot ride along.
      {"/x\r\nSet-Cookie: a=b", "/x%0D%0ASet-Cookie:%20a=b"},
      {"/\"onclick<script>", "/%22onclick%3Cscript%3E"},
      {"/%41", "/%2541"},
      {"/a?b#c", "/a%3Fb%23c"},
      // Browsers read "/\\" as "//": encoded, it is a plain path.
      {"/\\evil.com", "/%5Cevil.com"},
      // Anything that would name another host or a scheme.
      {"//evil.com/", "/"},
      {"///evil.com", "/"},
      {"http://evil.com/", "/"},
      {"javascript:alert(1)", "/"},
      // Behind a "/" a colon is only part of the path.
      {"/javascript:alert(1)", "/javascript:alert(1)"},
      {"evil.com", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(redirect_target(c.decoded_path), c.location) << c.decoded_path;
  // The length is given because a plain C string would end at the zero byte.
  EXPECT_EQ(redirect_target(std::string_view("/a\0b", 4)), "/a%00b");
  EXPECT_EQ(redirect_target("/caf\xC3\xA9"), "/caf%C3%A9");
}

TEST(PercentEncode, KeepsOnlyUnreservedAndTheAskedFor) {
  // Without a second argument even "/" and ":" are encoded; the characters listed there are
  // spared.
  EXPECT_EQ(percent_encode("aZ09-._~ /:%"), "aZ09-._~%20%2F%3A%25");
  EXPECT_EQ(percent_encode("a/b:c", "/:"), "a/b:c");
}

}  // namespace
}  // namespace tavolyn::shell
