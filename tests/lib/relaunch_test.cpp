#include "lib/relaunch.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace tavolyn::app {
namespace {

// The new run must be this very executable with the arguments given: the
// child relaunches this test program asking it only to list its tests.
TEST(Relaunch, StartsThisExecutableAgainWithTheGivenArguments) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::string name = "renamed-so-PATH-cannot-find-it";
    std::string list = "--gtest_list_tests";
    std::string filter = "--gtest_filter=Relaunch.*";
    char* argv[] = {name.data(), list.data(), filter.data(), nullptr};
    (void)relaunch_self(argv);
    ::_exit(3);  // only reached when the exec failed
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(text.find("StartsThisExecutableAgainWithTheGivenArguments"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavolyn::app
