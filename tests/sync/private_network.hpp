#pragma once
// The private network namespace that ctest starts a network test program in
// (tests/testing/in_network_namespace.sh): its address, and the check that
// the links in sight are its own and no LAN's.

#include <net/if.h>

#include <cstdlib>
#include <set>
#include <string>

namespace tavolyn::sync::testing {

// v0's address, or empty when the program runs outside the namespace;
// `why` then says why there is none.
inline std::string private_network_address(std::string& why) {
  if (const char* address = std::getenv("TAVOLYN_TEST_NETNS_ADDRESS")) return address;
  const char* unavailable = std::getenv("TAVOLYN_TEST_NETNS_UNAVAILABLE");
  why = unavailable != nullptr ? unavailable : "not started through tests/testing/in_network_namespace.sh";
  return {};
}

// The names of the links this program sees: the namespace's are lo, v0 and v1.
inline std::set<std::string> links_in_sight() {
  std::set<std::string> links;
  if (auto* names = ::if_nameindex()) {
    for (auto* n = names; n->if_index != 0; ++n) links.insert(n->if_name);
    ::if_freenameindex(names);
  }
  return links;
}

inline const std::set<std::string> kPrivateLinks{"lo", "v0", "v1"};

}  // namespace tavolyn::sync::testing
