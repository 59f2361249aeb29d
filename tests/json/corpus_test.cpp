// The public JSON test suite: y_ texts must read, n_ texts must fail with one
// of the reader's messages, i_ texts may go either way; none may crash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "json/json.hpp"

namespace tavolyn::json {
namespace {

namespace fs = std::filesystem;

// The shared folder: TAVOLYN_SHARED_DIR when it exists, else the first
// "shared" folder beside the source tree or one of its parents.
fs::path corpus_dir() {
  const fs::path rel = fs::path("testdata") / "json-test-suite" / "test_parsing";
  if (const char* dir = std::getenv("TAVOLYN_SHARED_DIR"); dir != nullptr && fs::exists(fs::path(dir) / rel)) {
    return fs::path(dir) / rel;
  }
  const char* src = std::getenv("TAVOLYN_TEST_SOURCE_DIR");
  fs::path p = src != nullptr ? fs::path(src) : fs::current_path();
  for (; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / "shared" / rel)) return p / "shared" / rel;
    if (p == p.parent_path()) break;
  }
  return {};
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::set<std::string>& known_messages() {
  static const std::set<std::string> m = {
      "EOF while parsing a list",
      "EOF while parsing an object",
      "EOF while parsing a string",
      "EOF while parsing a value",
      "expected `:`",
      "expected `,` or `]`",
      "expected `,` or `}`",
      "expected ident",
      "expected value",
      "key must be a string",
      "invalid escape",
      "invalid number",
      "number out of range",
      "invalid unicode code point",
      "control character (\\u0000-\\u001F) found while parsing a string",
      "lone leading surrogate in hex escape",
      "unexpected end of hex escape",
      "trailing comma",
      "trailing characters",
      "recursion limit exceeded",
  };
  return m;
}

TEST(Corpus, AcceptsEveryValidTextAndRefusesEveryInvalidOneInItsWords) {
  fs::path dir = corpus_dir();
  // The suite lives outside the repository: a clone on its own still runs
  // every other test, and says why this one did not run.
  if (dir.empty()) {
    GTEST_SKIP() << "JSON test suite not found: no testdata/json-test-suite/test_parsing in TAVOLYN_SHARED_DIR "
                    "or in a \"shared\" folder beside the source tree or one of its parents";
  }
  int accepted = 0, refused = 0, either = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path());
    auto r = parse(text);
    // Reading a record from the same text must not crash either.
    (void)from_json<std::vector<Value>>(text);
    if (name.starts_with("y_")) {
      EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
      ++accepted;
    } else if (name.starts_with("n_")) {
      ASSERT_FALSE(r.ok()) << name << " was read";
      const std::string& msg = r.error();
      auto at = msg.rfind(" at line ");
      ASSERT_NE(at, std::string::npos) << name << ": " << msg;
      EXPECT_TRUE(known_messages().count(msg.substr(0, at))) << name << ": " << msg;
      ++refused;
    } else {
      if (r.ok()) {
        EXPECT_TRUE(parse(to_string(*r)).ok()) << name;
      }
      ++either;
    }
  }
  EXPECT_EQ(accepted, 95);
  EXPECT_EQ(refused, 188);
  EXPECT_EQ(either, 35);
}

}  // namespace
}  // namespace tavolyn::json
