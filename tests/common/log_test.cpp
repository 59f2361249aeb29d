#include "common/log.hpp"
#include "common/log_tap.hpp"
#include "testing/log_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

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

// However large a message, its line is at most kMaxLogMessageBytes of it
// (escapes counted as written, never cut in half, nor a character), and
// says how much was left out; a message within the bound is whole.
TEST(LineFormatter, ALineHoldsAtMostItsBoundOfTheMessageAndSaysWhatWasLeftOut) {
  struct Case {
    const char* what;
    std::string message;
    std::size_t left_out;
  };
  const Case cases[] = {
      {"exactly the bound", std::string(kMaxLogMessageBytes, 'a'), 0},
      {"1.9 MB of an id", std::string(1'900'000, 'x'), 1'900'000 - kMaxLogMessageBytes},
      // A control byte is written as four: the bound counts what is written.
      {"control bytes", std::string(kMaxLogMessageBytes, '\x01'), kMaxLogMessageBytes - kMaxLogMessageBytes / 4},
      // Three-byte characters across the bound: none is cut.
      {"Devanagari", [] {
         std::string s;
         while (s.size() < kMaxLogMessageBytes + 10) s += "\xE0\xA4\xA8";
         return s;
       }(),
       (kMaxLogMessageBytes + 10) / 3 * 3 - kMaxLogMessageBytes / 3 * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_formatter(line_formatter());
    spdlog::logger logger("tavolyn_test::bound", sink);
    logger.info("{}", c.message);
    const std::string line = out.str();
    const std::string head = " info tavolyn_test::bound: ";
    const std::size_t at = line.find(head);
    ASSERT_NE(at, std::string::npos) << line.substr(0, 200);
    std::string message = line.substr(at + head.size());
    ASSERT_FALSE(message.empty());
    message.pop_back();  // the line's end
    const std::string mark = "\u2026(+" + std::to_string(c.left_out) + " bytes)";
    if (c.left_out == 0) {
      EXPECT_EQ(message, escape_text(c.message));
      continue;
    }
    ASSERT_TRUE(message.ends_with(mark)) << message.substr(message.size() > 80 ? message.size() - 80 : 0);
    const std::string kept = message.substr(0, message.size() - mark.size());
    EXPECT_LE(kept.size(), kMaxLogMessageBytes);
    EXPECT_GT(kept.size(), kMaxLogMessageBytes - 4);
    EXPECT_EQ(kept, escape_text(c.message.substr(0, c.message.size() - c.left_out)));
  }
}

TEST(Clip, AValueFromOutsideIsCutToItsBoundOnAWholeCharacter) {
  EXPECT_EQ(clip("T2-001"), "T2-001");
  EXPECT_EQ(clip(std::string(kMaxLoggedValueBytes, 'i')), std::string(kMaxLoggedValueBytes, 'i'));
  EXPECT_EQ(clip(std::string(1'900'000, 'i')),
            std::string(kMaxLoggedValueBytes, 'i') + "\u2026(+" + std::to_string(1'900'000 - kMaxLoggedValueBytes) +
                " bytes)");
  // "\xC3\xA9" straddles the bound of 4: it goes whole.
  EXPECT_EQ(clip("caf\xC3\xA9s", 4), "caf\u2026(+3 bytes)");
}

// Standard error sent to /dev/null while it lives: the threads below write
// thousands of lines.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(2)) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(LogTap, ATapHearsItsTargetOnlyWhileItLives) {
  auto logger = get("tavolyn_test::tap::lifetime");
  logger->set_level(spdlog::level::info);
  QuietStderr quiet;
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%l %v");
  {
    Tap tap("tavolyn_test::tap::lifetime", sink);
    logger->info("kept");
    logger->debug("below the logger's level");
    get("tavolyn_test::tap::other")->info("another target");
  }
  logger->info("after the tap");
  EXPECT_EQ(out.str(), "info kept\n");
}

// Captures come and go while four threads keep logging into their target;
// each capture's storage is freed right after its tap, so a line written to
// a sink that was dropped (or a list of sinks changed under a reader) shows
// as a crash, or under the sanitizer as a use after free.
TEST(LogTap, ACaptureMayGoWhileOtherThreadsStillLog) {
  constexpr const char* kTarget = "tavolyn_test::tap::busy";
  get(kTarget)->set_level(spdlog::level::info);
  QuietStderr quiet;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&stop, w] {
      auto logger = get(kTarget);
      for (int n = 0; !stop; ++n) logger->info("writer {} line {}", w, n);
    });
  }
  for (int round = 0; round < 200; ++round) {
    auto out = std::make_unique<std::string>();
    auto sink = std::make_shared<tavolyn::testing::KeepingSink>(*out);
    auto tap = std::make_unique<Tap>(kTarget, sink);
    auto until = std::chrono::steady_clock::now() + tavolyn::testing::kPatience;
    std::string seen;
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
      seen = sink->text();
      std::this_thread::yield();
    }
    tap.reset();
    out.reset();  // a sink's line in flight now would write into freed memory
    ASSERT_FALSE(seen.empty()) << "round " << round << " heard nothing";
  }
  stop = true;
  for (auto& t : writers) t.join();
}

}  // namespace
}  // namespace tavolyn::log
