// Every test program starts without the program's own settings from the
// environment, whoever runs it: a developer's shell that sets the sample
// accounts' sign-in, the log level, a port or the sync token would otherwise
// change what a new database holds or what a test's log shows. A test that
// needs one of them sets it itself.
//
// It also hashes at bcrypt's lowest cost: a fresh database hashes a dozen
// sample secrets, and at the program's cost that was most of what a test
// program spent its time on. Hashes are checked at the cost they carry, so
// nothing else changes; a test that asserts the program's cost puts it back
// (testing/bcrypt_cost.hpp).

#include <cstdlib>
#include <initializer_list>

#include "crypto/password_hash.hpp"

namespace {

struct OwnEnvironment {
  OwnEnvironment() {
    for (const char* name : {"TAVOLYN_DEMO_OWNER_PASSWORD", "TAVOLYN_DEMO_STAFF_PASSWORD", "TAVOLYN_DEMO_PINS",
                             "TAVOLYN_LOG", "TAVOLYN_SYNC_TOKEN", "TAVOLYN_WEB_PORT", "TAVOLYN_HOST_KEY",
                             "TAVOLYN_DISCOVERY", "TAVOLYN_FRONTEND_DIR", "TAVOLYN_LEGACY_AUDIT_KEY"}) {
      ::unsetenv(name);
    }
    if (!tavolyn::crypto::set_default_bcrypt_cost_for_tests(tavolyn::crypto::kBcryptMinCost).ok()) std::abort();
  }
};

const OwnEnvironment own_environment;

}  // namespace
