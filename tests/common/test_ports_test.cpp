// The ports tests draw: two programs drawing at once never both get one.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <set>
#include <string>

#include "testing/ports.hpp"

namespace tavolyn {
namespace {

using testing::port_claims::Claims;

std::string claim_file(std::uint16_t port) { return std::string(testing::port_claims::kFolder) + "/" + std::to_string(port); }

void name_in_claim(std::uint16_t port, pid_t pid) {
  std::ofstream(claim_file(port), std::ios::trunc) << pid << "\n";
}

pid_t read_claim(std::uint16_t port) {
  std::ifstream in(claim_file(port));
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// Below the range drawn from, and apart for each program running this test.
std::uint16_t own_port(int k) { return static_cast<std::uint16_t>(1 + (::getpid() * 3 + k) % 9000); }

TEST(TestPorts, AClaimHoldsWhileItsProcessLivesAndIsTakenOverOnceItEnds) {
  Claims& claims = Claims::held();
  const std::uint16_t handed_out = own_port(0), parents = own_port(1), ended = own_port(2);
  for (auto port : {handed_out, parents, ended}) ::unlink(claim_file(port).c_str());

  // Handed out once in a process, whatever thread asks again.
  ASSERT_TRUE(claims.claim(handed_out));
  EXPECT_EQ(read_claim(handed_out), ::getpid());
  EXPECT_FALSE(claims.claim(handed_out));

  // Another living program's claim is left to it.
  name_in_claim(parents, ::getppid());
  EXPECT_FALSE(claims.claim(parents));
  EXPECT_EQ(read_claim(parents), ::getppid());

  // One whose program has ended (killed, so it removed nothing) is taken over.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  name_in_claim(ended, child);
  EXPECT_TRUE(claims.claim(ended));
  EXPECT_EQ(read_claim(ended), ::getpid());

  // A port found taken after its claim is let go again.
  claims.release(ended);
  EXPECT_FALSE(std::ifstream(claim_file(ended)).good());
  for (auto port : {handed_out, parents}) claims.release(port);
  ::unlink(claim_file(parents).c_str());
}

TEST(TestPorts, EveryDrawnPortIsClaimedAndNeverDrawnTwice) {
  std::set<std::uint16_t> drawn;
  for (int n = 0; n < 50; ++n) {
    const auto port = testing::unused_port();
    EXPECT_TRUE(drawn.insert(port).second) << port;
    EXPECT_EQ(read_claim(port), ::getpid()) << port;
  }
}

}  // namespace
}  // namespace tavolyn
