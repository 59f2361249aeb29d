#pragma once
// A credential store with no system keychain behind it, as on a machine
// without one: the data key falls back to a key file in the data folder.

#include <memory>
#include <string_view>

#include "crypto/credential_store.hpp"

namespace tavolyn::testing {

class NoKeychain final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

}  // namespace tavolyn::testing
