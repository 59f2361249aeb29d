#include "common/log.hpp"

#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

namespace tavolyn::log {
namespace {

TEST(EscapeText, WritesEveryControlCharacterAsAnEscape) {
  struct Case {
    std::string_view text;
    const char* logged;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"GET /orders/12", "GET /orders/12"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"a\0b"sv, "a\\x00b"},
      // Text in other scripts stays readable; the Unicode line breaks and C1 controls do not pass.
      {"caf\xC3\xA9 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", "caf\xC3\xA9 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d\xC2\x9B", "a\\u2028b\\u2029c\\u0085d\\u009b"},
      // Bytes that are not UTF-8 (a lone continuation, a cut sequence, an overlong form).
      {"a\x80" "b\xE2\x80" "c\xC0\xAF", "a\\x80b\\xe2\\x80c\\xc0\\xaf"},
      // A backslash typed in stays itself, so escaping twice adds nothing.
      {"C:\\new", "C:\\new"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_text(c.text), c.logged) << c.logged;
    EXPECT_EQ(escape_text(escape_text(c.text)), c.logged) << c.logged;
  }
}

TEST(LineFormatter, AMessageCannotStartALineOfItsOwn) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_formatter(line_formatter());
  spdlog::logger logger("tavolyn_lib::shell::browser_host", sink);
  logger.warn("Refused a request: {}",
              "/x\n2026-01-01T00:00:00.000 info tavolyn_lib::shell: Browser host ready: FORGED");
  std::string line = out.str();
  ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_NE(line.find(" warning tavolyn_lib::shell::browser_host: Refused a request: /x\\n2026-01-01T00:00:00.000 "
                      "info tavolyn_lib::shell: Browser host ready: FORGED"),
            std::string::npos)
      << line;
}

}  // namespace
}  // namespace tavolyn::log
