#pragma once
// The operating system's credential store, reduced to what key custody needs:
// one entry, addressed by a service and an account name, whose password may
// be read, written and deleted. Tests put an in-memory store in its place.

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::crypto {

// A handle on one entry. Errors are the store's own texts.
class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // Creates the entry or replaces its password.
  virtual Status set_password(std::string_view password) = 0;
  // Fails when the entry is missing or the store cannot be reached.
  virtual Result<std::string> get_password() = 0;
  virtual Status delete_credential() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // A new handle on the entry; every call gives a handle of its own, so a
  // value read through it is what the store really kept.
  virtual Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service,
                                                              std::string_view account) = 0;
};

// The desktop's store: on Linux the Secret Service over the session D-Bus.
// When no session bus or no Secret Service is running, every operation fails
// at once (no service is started on demand, no call waits for a timeout).
// Thread safe.
std::unique_ptr<CredentialStore> make_os_credential_store();

}  // namespace tavolyn::crypto
