#include "lib/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavolyn::app {
namespace {

using ::testing::HasSubstr;

TEST(Options, ReadsEachOptionAndRefusesWhatItDoesNotKnow) {
  auto o = parse_options({"--serve", "--port", "8123", "--data-dir", "/tmp/x"});
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_TRUE(o->serve);
  EXPECT_EQ(o->port, 8123);
  EXPECT_EQ(o->data_dir, "/tmp/x");
  EXPECT_FALSE(o->help || o->version);
  EXPECT_TRUE(parse_options({"--version"})->version);
  EXPECT_TRUE(parse_options({"-h"})->help);

  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  for (const auto& k : {Case{{"--port"}, "Missing value for --port"}, Case{{"--port", "0"}, "Invalid port: 0"},
                        Case{{"--port", "65536"}, "Invalid port: 65536"}, Case{{"--data-dir", ""}, "Missing value for --data-dir"},
                        Case{{"--versions"}, "Unknown option: --versions"}}) {
    auto r = parse_options(k.args);
    ASSERT_FALSE(r.ok()) << k.error;
    EXPECT_EQ(r.error(), k.error);
  }
}

// What a newcomer needs to start the program: the default port, every
// variable it reads, and where the sample accounts' drawn sign-in is.
TEST(Options, HelpNamesTheDefaultPortTheVariablesAndTheVersion) {
  const std::string help = usage_text();
  for (const char* part : {"--port N", "(default 7420)", "--version", "--data-dir DIR", "TAVOLYN_HOST_KEY",
                           "TAVOLYN_DEMO_OWNER_PASSWORD", "TAVOLYN_DEMO_STAFF_PASSWORD", "TAVOLYN_DEMO_PINS",
                           "demo-credentials.txt", "TAVOLYN_DISCOVERY=off", "TAVOLYN_LOG", "TAVOLYN_FRONTEND_DIR",
                           "TAVOLYN_WEB_PORT", "reach (default 3001)"}) {
    EXPECT_THAT(help, HasSubstr(part));
  }
  EXPECT_EQ(version_text(), "Tavolyn 1.0.1\n");
}

}  // namespace
}  // namespace tavolyn::app
