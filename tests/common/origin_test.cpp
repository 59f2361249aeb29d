#include "common/origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavolyn {
namespace {

struct OriginCase {
  std::string origin;
  bool allowed;
};

TEST(IsLocalOrigin, Table) {
  const OriginCase cases[] = {
      // loopback names and addresses
      {"http://localhost:5173", true},
      {"https://localhost", true},
      {"localhost", true},
      {"https://127.0.0.1", true},
      {"http://127.0.0.1:3001", true},
      {"http://127.255.255.254", true},
      {"::1", false},  // cut at its first colon, the host is empty
      {"http://[::1]:5173", false},
      {"http://[::1]", false},
      // private ranges and their edges
      {"http://10.0.0.7", true},
      {"http://10.255.255.255:8080", true},
      {"http://172.16.0.1", true},
      {"http://172.31.255.1", true},
      {"http://172.15.255.255", false},
      {"http://172.32.0.1", false},
      {"http://192.168.1.20:3001", true},
      {"http://192.168.0.0", true},
      {"http://192.169.0.1", false},
      {"http://192.167.255.255", false},
      // public addresses and names
      {"http://8.8.8.8", false},
      {"https://11.0.0.1", false},
      {"https://example.com", false},
      {"http://localhost.example.com", false},
      {"http://10.0.0.7.nip.io", false},  // resolves to a local address, but no name is looked up
      {"http://0.0.0.0", false},
      // malformed
      {"", false},
      {"null", false},
      {"HTTP://localhost", false},  // capital scheme is not stripped: the host is "HTTP"
      {"ftp://localhost", false},
      {"http://", false},
      {"http://:3001", false},
      {"http://10.0.0", false},
      {"http://10.0.0.1.5", false},
      {"http://10.0.0.256", false},
      {"http://010.0.0.1", false},
      {"http://10.0.0.01", false},
      {"http://1000.0.0.1", false},
      {"http://10..0.1", false},
      {"http://10.0.0.1/", false},
      {"http://+10.0.0.1", false},
      {"http://localhost\x7f", false},
      {"http://localhost:5173\x80", false},
      {"http://192.168.1.1:\xc3\xa9", false},
      {std::string("http://localhost\0", 17), false},
      // ports do not matter, only the host
      {"http://localhost:0", true},
      {"http://192.168.1.20:99999", true},
      {"http://localhost:abc", true},
      {"http://localhost:\t", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_origin(c.origin), c.allowed) << "origin: \"" << c.origin << "\"";
  }
}

}  // namespace
}  // namespace tavolyn
