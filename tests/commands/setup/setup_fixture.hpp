#pragma once
// The auth fixture's database with every column that set-up and the settings
// record read, for databases whose migrations do not add them yet.

#include "auth_fixture.hpp"
#include "commands/setup/setup_args.hpp"

namespace tavolyn::testing {

void ensure_setup_schema(db::Connection& conn);

// The wizard's input for owner "meera" / "Secret123", PIN "4321", of "Spice Garden".
commands::SetupWizardInput meeras_wizard(const std::string& manager_pin);

// Another installation, set up through the wizard as the restaurant's
// primary (owner "meera" / "Secret123", PIN "4321"), on `services`.
std::unique_ptr<TestDatabase> set_up_primary(const commands::Services& services, const std::string& manager_pin,
                                             bool keep_sample_data);

class SetupTest : public AuthTest {
 protected:
  void SetUp() override;
};

}  // namespace tavolyn::testing
